/*
 * Checks paging and row drawing of the table view against a simulated console. The fixture fills
 * 35 data entries and draws the table from the top; the tests then read either the shared view
 * state or the text written.
 */
#include "converter/screen/table_view.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/job/error_table.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_job(job, RunMode::command_file);
    for (int index = 0; index < 35; ++index) {
      job.components[index].set_dev_name("F" + std::to_string(index) + ".DAT");
      job.components[index].handheld_name = "F" + std::to_string(index);
      job.components[index].file_type = 'D';
    }
    // Three full pages and one of five entries, so that the last page is partly filled.
    job.component_count = 35;
    // The view state is static and outlives a test; this call puts it back to the top for the next
    // one.
    show_table_from_top(job);
  }
  platform::TestDos dos;
  platform::ScopedDos in_use{dos};
  ConversionJob job;
};

// The conversion jumps from the last program back to the first data file; the
// view pages as far as it must, ten entries at a time.
TEST_F(TableViewTest, BringIntoViewPagesUntilTheEntryIsVisible) {
  struct Step {
    int index, top, row;
  };
  // The steps build on each other. Entry 34 needs pages 20 and 30 and stands at row 10 + 4 = 14;
  // entry 3 then takes three pages back to top 0, and entry 21 two pages forward to top 20, row
  // 11.
  for (const Step step : {Step{9, 0, 19}, Step{10, 10, 10}, Step{34, 30, 14}, Step{3, 0, 13}, Step{21, 20, 11}}) {
    bring_into_view(job, step.index);
    EXPECT_EQ(table_view().top_index, step.top) << step.index;
    EXPECT_EQ(table_view().cursor_row, step.row) << step.index;
    EXPECT_EQ(table_view().current_index, step.index);
  }
}

TEST_F(TableViewTest, RowShowsSizesOrTheErrorMessage) {
  ComponentEntry& entry = job.components[2];
  entry.actual_size = 0x011170;
  entry.allocated_paras = 0x1117;
  entry.increment_paras = 1;
  dos.clear_console();
  draw_table_row(job, 2);
  EXPECT_NE(dos.console().find("F2.DAT               "), std::string::npos);
  EXPECT_NE(dos.console().find("011170h    1117h         0001h"), std::string::npos);
  // The sizes stay set in the entry, so their absence below shows that the error message replaces
  // them.
  entry.error_code = errors::file_not_found;
  dos.clear_console();
  draw_table_row(job, 2);
  EXPECT_NE(dos.console().find("Error: file not found\a"), std::string::npos);
  EXPECT_EQ(dos.console().find("011170h"), std::string::npos);
  // Beyond the table the row is erased.
  dos.clear_console();
  // Index 35 equals the count and is the first one without an entry.
  draw_table_row(job, 35);
  EXPECT_TRUE(dos.console().ends_with("\x1b[K"));
  EXPECT_EQ(dos.console().find(".DAT"), std::string::npos);
}

}  // namespace
}  // namespace orvel
