// Unattended conversions, seen from outside: orvel @JOB as a real process, with
// its output going to a log file or to a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "converter/basic/compile_test_support.h"
#include "formats/mds_record.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"
#include "tests/screen_harness.h"

namespace {

using kit_test_support::program_path;
using screen_test::development_exe;
using screen_test::file_names;
using screen_test::read_file;
using screen_test::write_file;

TEST(UnattendedRun, RamAndRomJobsConvertWithoutQuestionsAndLogTheScreen) {
  struct Case {
    std::string command_file;
    std::vector<std::string> outputs;
    int directory_records;
  };
  const Case cases[] = {
      {"RAM\r\nORDERS\r\n*\r\nSCAN.EXE(SCAN)\tA\r\nPRICES.DAT(PRCS)\tD\t0010\t0004\r\n*\r\n", {"ORDERS.MDS"}, 2},
      {"ROM\t64\t2\r\nLOW.MDS\r\nHIGH.MDS\r\n*\r\nSCAN.EXE(SCAN)\tH\r\nBULK.DAT\tD\r\n*\r\n",
       {"LOW.MDS", "HIGH.MDS"}, 0},
  };
  for (const Case& c : cases) {
    platform::ScratchFolder folder;
    write_file("SCAN.EXE", development_exe(std::string(300, 's')));
    write_file("PRICES.DAT", std::string(100, 'p'));
    write_file("BULK.DAT", std::string(40000, 'b'));
    write_file("JOB.CMD", c.command_file);
    auto result = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path());
    EXPECT_EQ(result.exit_code, 0) << result.out;
    for (const std::string& output : c.outputs) {
      orvel::mds::DecodedFile file = orvel::mds::decode_file(read_file(output));
      EXPECT_TRUE(file.ok) << output;
      const auto directories = std::count_if(file.records.begin(), file.records.end(),
                                             [](const auto& r) { return r.type == orvel::mds::kDirectoryRecord; });
      if (output == c.outputs[0]) {
        EXPECT_EQ(directories, c.directory_records);
      }
    }
    const std::string listing = c.outputs[0].substr(0, c.outputs[0].find('.')) + ".MMP";
    EXPECT_TRUE(std::filesystem::exists(listing));
    // The log holds the whole screen: drawing, progress, status and summary.
    EXPECT_NE(result.out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(result.out.find("Status: Converting (command file)"), std::string::npos);
    EXPECT_NE(result.out.find("Files converted: 2  "), std::string::npos);
    EXPECT_NE(result.out.find("2 component files converted to " + std::to_string(c.outputs.size()) +
                              " output file" + (c.outputs.size() == 1 ? "." : "s.")),
              std::string::npos);
    // Line wrap goes back on at the end.
    EXPECT_NE(result.out.find("\x1b[?7h"), std::string::npos);
  }
}

TEST(UnattendedRun, ScreenShowsProgressFailuresAndSummary) {
  platform::ScratchFolder directory;
  write_file(directory.path() / "PROG.EXE", development_exe(std::string(70000, 'p')));
  write_file(directory.path() / "LOG.DAT", std::string(100, 'l'));
  write_file(directory.path() / "JOB.CMD",
             "RAM\r\nOUT\r\n*\r\nLOG.DAT(LOG)\tD\t0007\t0001\r\nGONE.EXE(GONE)\tA\r\nPROG.EXE(PROG)\tA\r\n*\r\n");
  screen_test::ScreenSession session(program_path("orvel"), {"@JOB"}, directory.path());
  EXPECT_EQ(session.wait_exit(), 0);
  session.settle();
  EXPECT_EQ(session.text(1, 25, 12), "RAM MDS file") << session.screen();
  EXPECT_EQ(session.text(1, 47, 33), "Status: Conversion finished      ");
  EXPECT_EQ(session.text(2, 47, 18), "Files converted: 2");
  EXPECT_EQ(session.text(3, 47, 26), "Files failed to convert: 1");
  EXPECT_EQ(session.text(2, 0, 7), "OUT.MDS");
  EXPECT_EQ(session.row(10).substr(0, 75),
            "LOG.DAT                LOG         D         000064h    0007h         0001h");
  EXPECT_EQ(session.text(11, 45, 21), "Error: file not found");
  EXPECT_TRUE(session.inverse(11, 45));
  EXPECT_EQ(session.text(12, 0, 8), "PROG.EXE");
  EXPECT_EQ(session.text(12, 45, 16), "011170h    1117h");
  EXPECT_EQ(session.text(21, 0, 45), "2 component files converted to 1 output file.");
  EXPECT_EQ(session.text(22, 0, 35), "1 component file failed to convert.");
  EXPECT_EQ(session.text(23, 0, 45), "Space required in handheld: 111Eh paragraphs.");
  EXPECT_EQ(session.cursor(), (screen_test::Cursor{24, 0}));  // row 23, then the line end before the prompt
  EXPECT_GE(session.bells(), 1);
  EXPECT_EQ(file_names(directory.path()),
            (std::vector<std::string>{"JOB.CMD", "LOG.DAT", "OUT.MDS", "OUT.MMP", "PROG.EXE"}));
}

// A break in the middle of a ROM conversion: the second component is a pipe
// that nobody writes, so the run is certainly still converting.
TEST(UnattendedRun, BreakDuringRomConversionLeavesNoTemporaryFiles) {
  platform::ScratchFolder folder;
  write_file("OUT.MDS", "the previous result");
  write_file("PROG.EXE", development_exe(std::string(5000, 'p')));
  ASSERT_EQ(::mkfifo("SLOW.DAT", 0600), 0);
  write_file("JOB.CMD", "ROM 128 1\r\nOUT\r\nOUT2\r\nOUT3\r\nOUT4\r\n*\r\nPROG.EXE\tA\r\nSLOW.DAT\tD\r\n*\r\n");
  kit_test_support::RunningProgram run(program_path("orvel"), {"@JOB"}, folder.path());
  ASSERT_TRUE(run.wait_for_output("Files converted: 1  "));
  run.send_signal(SIGINT);
  // The break may have come just before the run began to wait for the pipe;
  // opening the pipe's other end then lets it go on to the next service call,
  // where the break is served.
  int writer = -1;
  for (int attempt = 0; attempt < 100 && !run.wait_for_output("^C", std::chrono::milliseconds(50)); ++attempt)
    if (writer < 0) writer = ::open("SLOW.DAT", O_WRONLY | O_NONBLOCK);
  auto result = run.finish();
  if (writer >= 0) ::close(writer);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("^C"), std::string::npos);
  EXPECT_EQ(file_names(folder.path()), (std::vector<std::string>{"JOB.CMD", "OUT.MDS", "PROG.EXE", "SLOW.DAT"}));
  EXPECT_EQ(read_file("OUT.MDS"), "the previous result");
}

// A command file that is a pipe whose writer never writes keeps the run waiting in
// its read. Each break signal ends that wait: exit code 1 with "^C", nothing of the
// run left, the earlier run's outputs as they were to the byte.
TEST(UnattendedRun, BreakEndsAReadThatWaits) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    platform::ScratchFolder folder;
    write_file("PROG.EXE", development_exe(std::string(5000, 'p')));
    write_file("JOB.CMD", "RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\n*\r\n");
    ASSERT_EQ(kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path()).exit_code, 0);
    const std::string mds = read_file("OUT.MDS"), listing = read_file("OUT.MMP");

    std::filesystem::remove("JOB.CMD");
    ASSERT_EQ(::mkfifo("JOB.CMD", 0600), 0);
    const std::vector<std::string> earlier = file_names(folder.path());
    kit_test_support::RunningProgram run(program_path("orvel"), {"@JOB"}, folder.path());
    // A writer can open the pipe once the run has opened it for reading.
    int writer = -1;
    for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
      writer = ::open("JOB.CMD", O_WRONLY | O_NONBLOCK);
      if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(run.wait_until_waiting());
    run.send_signal(signal_number);
    auto result = run.finish(std::chrono::seconds(5));
    ::close(writer);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.ends_with("^C")) << result.out;
    EXPECT_EQ(file_names(folder.path()), earlier);
    EXPECT_EQ(read_file("OUT.MDS"), mds);
    EXPECT_EQ(read_file("OUT.MMP"), listing);
  }
}

// A name a result is to take at the very end with a folder standing in it fails the
// run by that name before anything is renamed: every earlier output stays as it was,
// and nothing of the run is left (no temporary file, no backup).
TEST(UnattendedRun, AResultThatCannotTakeItsNameFailsTheRun) {
  for (const std::string blocked : {"OUT.MMP", "OUT.MBK", "SHOP.BMP", "OUT.MDS"}) {
    SCOPED_TRACE(blocked);
    platform::ScratchFolder folder;
    const bool previous = blocked != "OUT.MDS";
    if (previous) write_file("OUT.MDS", "the previous result");
    write_file("PROG.EXE", development_exe("program"));
    const auto program = orvel::basic::test_support::build("10 key:3C str:\"HI\"\n");
    write_file("SHOP.BAS", std::string(program.begin(), program.end()));
    write_file("JOB.CMD", "RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nSHOP.BAS(SHOP)\tB\r\n*\r\n");
    std::filesystem::create_directory(blocked);
    write_file(std::filesystem::path(blocked) / "KEEP", "x");
    const std::vector<std::string> before = file_names(folder.path());
    auto result = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Error: unable to create file \"" + blocked + "\"\a"), std::string::npos) << result.out;
    EXPECT_EQ(file_names(folder.path()), before);
    if (previous) {
      EXPECT_EQ(read_file("OUT.MDS"), "the previous result");
    }
  }
}

TEST(ReadBack, IllegalMdsFileEndsTheRunAndStaysAsItWas) {
  platform::ScratchFolder folder;
  const std::string text = ":10000000" + std::string(40, '0') + "\r\nnot a record\r\n";
  write_file("OLD.MDS", text);
  auto result = kit_test_support::run_program(program_path("orvel"), {"OLD.MDS"}, folder.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.ends_with("Error: file \"OLD.MDS\" is in illegal MDS format\a")) << result.out;
  EXPECT_EQ(read_file("OLD.MDS"), text);
  EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"OLD.MDS"});
}

}  // namespace
