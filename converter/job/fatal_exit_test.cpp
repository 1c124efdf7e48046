/*
 * Runs the fatal exit against real files in a scratch folder, with TestDos standing in for DOS and
 * its exit throwing ProgramExit so that control comes back to the test. The tests fill a job,
 * provoke the exit, then compare the console text, the exit code and the files left behind.
 */
#include "converter/job/fatal_exit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "converter/job/fatal_exit_test_support.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

using testing::fatal_exit_code;

class FatalExitTest : public ::testing::Test {
 protected:
  static void touch(const std::string& name, std::size_t size = 0) { std::ofstream(name) << std::string(size, 'x'); }
  platform::TestDos dos_;
  // Declared after dos_, so it is destroyed first and never refers to a TestDos that is already
  // gone.
  platform::ScopedDos dos_in_use_{dos_};
  platform::ScratchFolder folder_;
};

TEST_F(FatalExitTest, RemovesTheRunsFilesAndKeepsEarlierResults) {
  ConversionJob job;
  init_job(job, RunMode::interactive);
  job.output_names[0].assign("OUT.MDS");
  job.output_names[1].assign("OUT2.MDS");
  job.temp_output_names[0].assign("OUT.%%%");
  job.temp_output_names[1].assign("OUT2.%%%");
  job.command_line_name.assign("JOB");
  job.components[0].set_dev_name("MAIN.BAS");
  job.components[0].file_type = file_type_basic;
  job.components[1].set_dev_name("DATA.DAT");
  job.components[1].file_type = file_type_data;
  job.cleanup.rom_temp_files_created = true;
  job.cleanup.compiled_program = "MAIN.BHT";
  // Each of these must go, although none is empty. The ROM pair goes because of
  // rom_temp_files_created, the %%B map because MAIN.BAS is a BASIC component, and JOB.%%C because
  // the command line name differs from output 1. Lower-case names check that removal ignores case.
  for (auto name : {"out.%%%", "OUT2.%%%", "OUT.MDR", "OUT.IMP", "main.%%B", "main.bht", "OUT.%%M", "OUT.%%C", "JOB.%%C"})
    touch(name, 10);
  touch("OUT.MDS", 0);         // created but never written
  touch("OUT2.MDS", 5);        // the result of an earlier run
  touch("DATA.%%B", 3);        // not a BASIC component's map
  touch("MAIN.BMP", 3);
  // Left open on purpose: the exit has to close both handles and reset them, as the last two
  // expectations check.
  job.cleanup.output_file = dos_.open("OUT.%%%", platform::Access::read_write);
  job.cleanup.rom_image_file = dos_.open("OUT.IMP", platform::Access::read_write);

  EXPECT_EQ(fatal_exit_code(job, "^C"), 1);
  EXPECT_EQ(dos_.console(), "^C");
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(folder_.path())) left.push_back(file.path().filename());
  // directory_iterator promises no order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DATA.%%B", "MAIN.BMP", "OUT2.MDS"}));
  EXPECT_FALSE(job.cleanup.output_file);
  EXPECT_FALSE(job.cleanup.rom_image_file);
}

TEST_F(FatalExitTest, FormattedMessageIsCutAt128Characters) {
  ConversionJob job;
  try {
    fatal_exit_formatted(job, "Error: unable to create file \"%s\"\a", "OUT.%%%");
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(dos_.console(), "Error: unable to create file \"OUT.%%%\"\a");
  // The console text accumulates, so the first message must go before the second is checked.
  dos_.clear_console();
  try {
    fatal_exit_formatted(job, "%s", std::string(300, 'x'));
  } catch (const platform::ProgramExit&) {
  }
  EXPECT_EQ(dos_.console(), std::string(128, 'x'));
}

TEST_F(FatalExitTest, BreakHandlerEndsTheRunWithCaretC) {
  ConversionJob job;
  install_break_handler(job);
  ASSERT_NE(dos_.break_handler, nullptr);
  try {
    dos_.break_handler();
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(dos_.console(), "^C");
}

}  // namespace
}  // namespace orvel
