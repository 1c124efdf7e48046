// orvel @JOB as a real process with a command file it must refuse: the first error
// ends the run with exit code 1 before anything is converted or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

TEST(CommandFileRun, FirstErrorEndsTheRunWithItsMessage) {
  struct Case {
    std::string command_file, message;
  };
  const Case cases[] = {
      {"RAMS\r\nOUT\r\n*\r\nDATA.DAT D 7 1\r\n*\r\n", "First line of command file must be RAM or ROM"},
      {"ROM 64 4\r\nA\r\nB\r\n*\r\nDATA.DAT D\r\n*\r\n", "Directory number must be 1-3 for 64 KB ROM"},
      {"RAM\r\nOUT\r\n*\r\nDATA.DAT(MAIN) D 7 1\r\nMAIN.BAS B\r\n*\r\n", "Duplicate handheld file name \"MAIN\""},
      {"RAM\r\nOUT\r\n*\r\nDATA.DAT(DATA) D 0 1\r\n*\r\n",
       "Allocated size for \"DATA\" must be 0-FFFFh and not less than actual size"},
      {"RAM\r\nOUT\r\n*\r\n*\r\n", "There are no component files"},
  };
  for (const Case& c : cases) {
    platform::ScratchFolder folder;
    // 100 bytes fill 7 paragraphs of 16 bytes, so a size of 7 just fits, while the 0 in the fourth
    // case is too small.
    screen_test::write_file("DATA.DAT", std::string(100, 'd'));
    screen_test::write_file("JOB.CMD", c.command_file);
    auto result = kit_test_support::run_program(kit_test_support::program_path("orvel"), {"@job"}, folder.path());
    EXPECT_EQ(result.exit_code, 1) << c.command_file;
    ASSERT_TRUE(result.out.starts_with(" ORVEL (A.01.08)")) << result.out;
    // Cutting after the first line end drops the sign-on and compares all the rest, so a second
    // message or any screen drawing fails the case.
    EXPECT_EQ(result.out.substr(result.out.find("\r\n") + 2),
              "Error: illegal command file\a\r\n" + c.message + "\r\n");
    EXPECT_EQ(screen_test::file_names(folder.path()), (std::vector<std::string>{"DATA.DAT", "JOB.CMD"})) << c.command_file;
  }
}

// The folder stays empty, so neither name has a file behind it. AUX must still be refused as a
// device name and not reported as missing.
TEST(CommandFileRun, MissingOrIllegalCommandFileIsNamed) {
  platform::ScratchFolder folder;
  struct Case {
    std::string argument, message;
  };
  const Case cases[] = {
      {"@NOFILE", "Error: command file \"NOFILE\" not found\a\r\n"},
      {"@AUX", "Error: illegal command file name \"AUX\"\a\r\n"},
  };
  for (const Case& c : cases) {
    auto result = kit_test_support::run_program(kit_test_support::program_path("orvel"), {c.argument}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out.substr(result.out.find("\r\n") + 2), c.message);
  }
}

}  // namespace
