/*
 * Shows the progress of a conversion on the main screen: status line, file counts, the size
 * columns or error text of each table row, and the closing summary. Each method positions the
 * cursor itself or through a helper. entry_started scrolls the entry into view, and entry_failed
 * relies on that when it writes to the entry's row.
 */
#include "converter/screen/screen_status.h"

#include <charconv>
#include <string_view>

#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/table_view.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

constexpr int failed_row = 3;
constexpr int summary_row = 22;

// `label`, the count in decimal and `tail`; the converted count is shown once
// for every component, so it is put together without a format.
void show_count(int row, std::string_view label, int count, std::string_view tail) {
  // Room for the longest int, "-2147483648" with 11 characters. to_chars adds no NUL, so the
  // length comes from the returned end.
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  ScreenText out;
  out.move_to(row, files_column);
  out.add(label);
  out.add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  out.add(tail);
  out.write();
}

}  // namespace

void ScreenStatus::conversion_started(const ConversionJob& job) {
  show_status(job.run_mode == RunMode::command_file ? status::converting_command_file : status::converting);
}

void ScreenStatus::table_reset(const ConversionJob& job) {
  reset_table_view(job);
  show_count(files_row, "Files: ", job.component_count, "  ");
}

// Drawn over the "Files: " count of table_reset at the same position; the longer label covers the
// old text.
void ScreenStatus::converted_count(int count) { show_count(files_row, "Files converted: ", count, "  "); }

void ScreenStatus::entry_started(const ConversionJob& job, int index) {
  ScreenText out;
  bring_into_view(out, job, index);
  out.move_to(table_row_of(index), table_size_column);
  out.write();
}

void ScreenStatus::entry_converted(const ConversionJob& job, int index) {
  draw_size_columns(job.components[index]);
}

void ScreenStatus::entry_failed(const ConversionJob& job, int index) {
  ScreenText out;
  out.move_to(table_row_of(index), table_size_column);
  // The error text is an argument, not the format, so a "%" in it is shown as it stands.
  out.add(format_text("%s%s%s%s", escape::inverse_on, escape::erase_to_end_of_line,
                      error_message(job.components[index].error_code), escape::attributes_off));
  out.write();
  show_count(failed_row, "Files failed to convert: ", job.files_failed, "");
}

void ScreenStatus::output_rows_cleared(const ConversionJob& job) {
  // Blanks the rows of the names not in use: with output_count 1 these are indexes 1 to 3, with 4
  // none.
  for (int k = job.output_count; k <= 3; ++k) {
    write_console(escape::save_cursor);
    blank_output_name_row(k);
    write_console(escape::restore_cursor);
  }
}

void ScreenStatus::conversion_finished(const ConversionJob& job, std::string_view converted_line,
                                       std::string_view failed_line) {
  write_console(escape::save_cursor);
  show_status(status::conversion_finished);
  write_console(escape::restore_cursor);
  clear_key_labels();
  // A failure adds a second summary line, so the summary then starts one row higher, at row 21.
  set_cursor(job.files_failed != 0 ? summary_row - 1 : summary_row, 0);
  write_console(escape::erase_to_end_of_line);
  write_console(converted_line);
  if (job.files_failed != 0) {
    write_console(escape::erase_to_end_of_line);
    write_console(failed_line);
  }
  print(console(), "Space required in handheld: %04xh paragraphs.\n", job.paras_used);
}

}  // namespace orvel
