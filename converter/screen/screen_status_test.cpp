/*
 * Runs ScreenStatus against a simulated console and compares the text and escape sequences it
 * wrote. The fixture prepares a job as for a command-file run; each test sets the few job fields
 * it needs, makes one status call or more and then looks at dos.console().
 */
#include "converter/screen/screen_status.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/job/format.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

class ScreenStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { init_job(job, RunMode::command_file); }
  platform::TestDos dos;
  // Declared after dos because it refers to it: members are built in this order and destroyed in
  // reverse, so dos outlives its use.
  platform::ScopedDos in_use{dos};
  ConversionJob job;
  ScreenStatus status;
};

TEST_F(ScreenStatusTest, SummaryLinesStandAboveTheKeyLabels) {
  job.files_failed = 2;
  job.paras_used = 0;
  status.conversion_finished(job, format_text("0 component files converted to 0 output files.\n"),
                             format_text("2 component files failed to convert.\n"));
  EXPECT_NE(dos.console().find("\x1b[K0 component files converted to 0 output files.\r\n"
                               "\x1b[K2 component files failed to convert.\r\n"
                               "Space required in handheld: 0000h paragraphs.\r\n"),
            std::string::npos);
  // Emptied so that the second search cannot match text from the first summary.
  dos.clear_console();
  job.files_failed = 0;
  job.paras_used = 0x1157;
  status.conversion_finished(job, format_text("2 component files converted to 1 output file.\n"), "");
  EXPECT_NE(dos.console().find("Space required in handheld: 1157h paragraphs."), std::string::npos);
}

TEST_F(ScreenStatusTest, OutputRowsNotNeededAreCleared) {
  // Names 0 and 1 are in use. Name 2 is at row 2 + 2 = 4 counted from 0, which the escape
  // sequence, counting from 1, writes as 5.
  job.output_count = 2;
  status.output_rows_cleared(job);
  // The lines of output names 3 and 4.
  EXPECT_EQ(dos.console(), "\x1b[s\x1b[5;1H" + std::string(25, ' ') + "\x1b[u" +
                               "\x1b[s\x1b[6;1H" + std::string(25, ' ') + "\x1b[u");
}

TEST_F(ScreenStatusTest, ConvertedEntryShowsItsSizes) {
  ComponentEntry& entry = job.components[0];
  entry.set_dev_name("PROG.EXE");
  entry.file_type = file_type_program;
  // The size is printed as two and then four hex digits, 01 and 1170, and 0x11170 bytes are
  // exactly 0x1117 paragraphs of 16 bytes.
  entry.actual_size = 0x11170;
  entry.allocated_paras = 0x1117;
  status.entry_converted(job, 0);
  EXPECT_NE(dos.console().find("011170h    1117h\x1b[K"), std::string::npos);
}

}  // namespace
}  // namespace orvel
