#include "converter/screen/terminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "converter/core/names.h"
#include "platform/bios.h"
#include "platform/bios_keys.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

// Cursor moves show up in the console text as "<row,column>".
class MarkingBios : public platform::Bios {
 public:
  void set_cursor(int row, int column) override {
    platform::dos().write(platform::stdout_handle, "<" + std::to_string(row) + "," + std::to_string(column) + ">");
  }
  std::uint16_t read_key() override { return bios_key::f1; }
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_state() = ScreenState{}; }
  void TearDown() override { screen_state() = ScreenState{}; }
  platform::TestDos dos_;
  platform::ScopedDos dos_in_use_{dos_};
  MarkingBios bios_;
  platform::ScopedBios bios_in_use_{bios_};
};

TEST_F(TerminalTest, ErrorLineStandsInInverseVideoUntilCleared) {
  show_error_line("Error: too many characters (limit %d)\a", 24);
  EXPECT_TRUE(screen_state().error_line_shown);
  EXPECT_EQ(dos_.console(), "\x1b[s<22,0>\x1b[K\x1b[0;7mError: too many characters (limit 24)\a\x1b[0m\x1b[u");
  dos_.clear_console();
  clear_error_line();
  EXPECT_EQ(dos_.console(), "\x1b[s<22,0>\x1b[K\x1b[u");
  EXPECT_FALSE(screen_state().error_line_shown);
  dos_.clear_console();
  clear_error_line();
  EXPECT_EQ(dos_.console(), "");
}

TEST_F(TerminalTest, KeyLabelsAreCentredInEightColumns) {
  struct Case {
    std::string_view text, label;
  };
  const Case cases[] = {{"", "        "},       {"Quit", "  Quit  "}, {"RAM", "   RAM  "},
                        {"ABCDEFGH", "ABCDEFGH"}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"A", "    A   "}};
  for (const auto& c : cases) EXPECT_EQ(centred_label(c.text), c.label) << c.text;
  draw_key_label(5, "Create", "ROM");
  EXPECT_EQ(dos_.console(), "<23,44>5\x1b[0;7m Create \x1b[0m<24,44> \x1b[0;7m   ROM  \x1b[0m");
  dos_.clear_console();
  blank_key_labels();
  EXPECT_NE(dos_.console().find("<23,71>8\x1b[0;7m        \x1b[0m<24,71> \x1b[0;7m        \x1b[0m"), std::string::npos);
  dos_.clear_console();
  clear_key_labels();
  EXPECT_EQ(dos_.console(), "\x1b[s<23,0>\x1b[K<24,0>\x1b[K\x1b[u");
}

TEST_F(TerminalTest, StatusTextsOverwriteEachOther) {
  for (auto text : {status::entering_dev_names, status::entering_handheld_names, status::converting,
                    status::converting_command_file, status::conversion_finished})
    EXPECT_EQ(text.size(), 33u);
  show_status(status::converting);
  EXPECT_EQ(dos_.console(), "<1,47>Status: Converting               ");
}

class FatalExitTest : public TerminalTest {
 protected:
  static void touch(const std::string& name, std::size_t size = 0) { std::ofstream(name) << std::string(size, 'x'); }
  int exit_code(ConversionJob& job, std::optional<std::string_view> message) {
    try {
      fatal_exit(job, message);
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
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
  for (auto name : {"out.%%%", "OUT2.%%%", "OUT.MDR", "OUT.IMP", "main.%%B", "main.bht", "OUT.%%M", "OUT.%%C", "JOB.%%C"})
    touch(name, 10);
  touch("OUT.MDS", 0);         // created but never written
  touch("OUT2.MDS", 5);        // the result of an earlier run
  touch("DATA.%%B", 3);        // not a BASIC component's map
  touch("MAIN.BMP", 3);
  job.cleanup.output_file = dos_.open("OUT.%%%", platform::Access::read_write);
  job.cleanup.rom_image_file = dos_.open("OUT.IMP", platform::Access::read_write);

  EXPECT_EQ(exit_code(job, "^C"), 1);
  EXPECT_EQ(dos_.console(), "^C");
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(folder_.path())) left.push_back(file.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DATA.%%B", "MAIN.BMP", "OUT2.MDS"}));
  EXPECT_FALSE(job.cleanup.output_file);
  EXPECT_FALSE(job.cleanup.rom_image_file);
}

TEST_F(FatalExitTest, RestoresTheScreenWhenItIsActive) {
  ConversionJob job;
  screen_state().screen_active = true;
  EXPECT_EQ(exit_code(job, std::nullopt), 1);
  EXPECT_EQ(dos_.console(), "\x1b[s<23,0>\x1b[K<24,0>\x1b[K\x1b[u<22,0>\x1b[K<23,0>\x1b[=7h<23,0>\x1b[K");
  dos_.clear_console();
  screen_state().screen_active = true;
  EXPECT_EQ(exit_code(job, "^C"), 1);
  EXPECT_NE(dos_.console().find("<22,0>\x1b[K^C<23,0>"), std::string::npos);
}

TEST_F(FatalExitTest, FormattedMessageIsCutAt128Characters) {
  ConversionJob job;
  try {
    fatal_exit_formatted(job, "Error: unable to create file \"%s\"\a", "OUT.%%%");
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(dos_.console(), "Error: unable to create file \"OUT.%%%\"\a");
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
