// The converter's command line, seen from outside: the real orvel as a process.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

using kit_test_support::program_path;
using kit_test_support::run_program;
using screen_test::file_names;

const std::string sign_on = " ORVEL (A.01.08) Copyright (C) The orvel kit developers\r\n";
const std::string usage = "Usage: orvel <file name>\r\n       orvel @<command file name>";

TEST(CommandLine, RefusedArgumentsEndWithExitCodeOne) {
  struct Case {
    std::vector<std::string> arguments;
    std::string after_sign_on;
  };
  const std::string too_long = "ABCDEFGHIJKLMNOPQRSTU";
  const Case cases[] = {
      {{}, usage},
      {{"A", "B"}, usage},
      {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q"}, usage},
      {{"A B"}, usage},  // DOS has no quoting: the blank separates
      {{too_long}, "Error: file name \"" + too_long + "\"\r\r\n       is longer than 20 characters\a"},
      {{"@" + too_long}, "Error: command file name \"" + too_long + "\"\r\r\n       is longer than 20 characters\a"},
      {{"CON"}, "Error: illegal output file name \"CON\"\a"},
      {{"COM1"}, "Error: illegal output file name \"COM1\"\a"},
      {{"com9.mds"}, "Error: illegal output file name \"com9.mds\"\a"},
      {{"A*B"}, "Error: illegal output file name \"A*B\"\a"},
      {{"A\tB|"}, "Error: illegal output file name \"A\tB|\"\a"},  // a tab does not separate
  };
  platform::ScratchFolder folder;
  for (const auto& c : cases) {
    auto result = run_program(program_path("orvel"), c.arguments, folder.path());
    EXPECT_EQ(result.exit_code, 1) << c.after_sign_on;
    EXPECT_EQ(result.out, sign_on + c.after_sign_on);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // nothing is created on the way out
}

// The start request as the converter takes it from a real command line, with the files
// as they lie on disk.
TEST(CommandLine, ArgumentBecomesTheStartRequest) {
  struct Case {
    std::vector<std::string> files;
    std::string argument;
    std::string request;
  };
  const Case cases[] = {
      {{"prog.CMD"}, "PROG", "interactive-from-command-file PROG"},
      {{"PROG.CMD"}, "prog", "interactive-from-command-file prog"},
      {{}, "prog", "interactive-on-mds prog.MDS"},
      {{"PROG.CMD"}, "PROG.MDS", "interactive-on-mds PROG.MDS"},
      {{"PROG.CMD"}, "prog.mds", "interactive-on-mds prog.MDS"},
      {{"PROG.CMD"}, "prog.mds:", "interactive-on-mds prog.MDS"},
      {{"PROG.CMD"}, "PROG.MDSX", "interactive-from-command-file PROG.MDSX"},
      {{"ABCDEFGHIJKLMNOPQRST.CMD"}, "ABCDEFGHIJKLMNOPQRST", "interactive-from-command-file ABCDEFGHIJKLMNOPQRST"},
      {{"JOB.CMD"}, "@JOB", "command-file-run JOB"},
      {{}, "@JOB", "command-file-run JOB"},
  };
  for (const auto& c : cases) {
    platform::ScratchFolder folder;
    for (const auto& file : c.files) std::ofstream(file) << "RAM\r\n";
    auto result = run_program(program_path("run_probe"), {c.argument}, folder.path());
    EXPECT_EQ(result.exit_code, 0) << c.argument;
    EXPECT_EQ(result.out, sign_on + "request: " + c.request + "\r\nready\r\n") << c.argument;
  }
}

// The fatal exit removes every file of the run, whichever signal breaks into it and
// whatever the program is doing at that moment; non-empty results of earlier runs stay.
TEST(BreakSignal, LeavesNoFileOfTheRunBehind) {
  struct Case {
    int signal_number;
    std::string name;
  };
  const Case cases[] = {{SIGINT, "OUT"}, {SIGTERM, "OUT"}, {SIGHUP, "OUT"}, {SIGINT, "BUSY"}};
  for (const auto& c : cases) {
    platform::ScratchFolder folder;
    std::ofstream("EARLIER.MMP") << "an earlier listing";
    kit_test_support::RunningProgram probe(program_path("run_probe"), {c.name}, folder.path());
    ASSERT_TRUE(probe.wait_for_output("ready\r\n")) << c.name;
    probe.send_signal(c.signal_number);
    auto result = probe.finish();
    EXPECT_EQ(result.exit_code, 1) << c.signal_number << " " << c.name;
    EXPECT_TRUE(result.out.ends_with("ready\r\n^C")) << result.out.substr(result.out.size() - 20);
    EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"EARLIER.MMP"}) << c.signal_number << " " << c.name;
  }
}

// A run that never reaches a service call cannot serve a break; a second signal
// still ends it at once, with the terminal's line wrap on again.
TEST(BreakSignal, SecondSignalStopsARunThatNeverCallsTheServices) {
  platform::ScratchFolder folder;
  kit_test_support::RunningProgram probe(program_path("run_probe"), {"SPIN"}, folder.path());
  ASSERT_TRUE(probe.wait_for_output("ready\r\n"));
  probe.send_signal(SIGTERM);
  EXPECT_FALSE(probe.wait_for_output("^C", std::chrono::milliseconds(200)));
  // Signals of one kind do not queue: on a busy machine the second may merge
  // with the first before the program has seen either, so it is sent again
  // until the program has ended.
  for (int attempt = 0; attempt < 50; ++attempt) {
    probe.send_signal(SIGTERM);
    if (probe.wait_for_output("^C", std::chrono::milliseconds(200))) break;
  }
  auto result = probe.finish();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.ends_with("\x1b[?7lready\r\n^C\x1b[?7h")) << result.out;
}

// A console that takes no more text (nobody reads the pipe) holds the program in a
// write; the break is served there all the same: the files go, and the program ends
// without waiting for the console, the "^C" it cannot write given up.
TEST(BreakSignal, IsServedWhileTheConsoleIsBlocked) {
  platform::ScratchFolder folder;
  kit_test_support::RunningProgram probe(program_path("run_probe"), {"TALK"}, folder.path());
  ASSERT_TRUE(probe.wait_for_output("ready\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills up
  probe.send_signal(SIGINT);
  EXPECT_TRUE(probe.wait_for_end(std::chrono::seconds(10)));  // nothing read meanwhile
  EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{});
  auto result = probe.finish();
  EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
