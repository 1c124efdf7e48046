#include "converter/screen/table_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/job/size_columns.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

constexpr int name_columns = dev_name_max + 1;

// `text` and blanks up to `width` in one console write (a longer text whole).
void write_left_aligned(std::string_view text, std::size_t width) {
  char line[name_columns];
  if (text.size() >= width || width > sizeof line) {
    write_console(left_aligned(text, width));
    return;
  }
  std::memcpy(line, text.data(), text.size());
  std::memset(line + text.size(), ' ', width - text.size());
  write_console(std::string_view(line, width));
}

}  // namespace

TableView& table_view() {
  static TableView view;
  return view;
}

int table_row_of(int index) { return table_first_row + index - table_view().top_index; }

void draw_table_row(const ConversionJob& job, int index) {
  const int row = table_row_of(index);
  set_cursor(row, 0);
  const bool beyond = job.component_count != 0 ? index >= job.component_count : index > 0;
  if (beyond) {
    write_console(escape::erase_to_end_of_line);
    return;
  }
  const ComponentEntry& entry = job.components[index];
  write_left_aligned(entry.dev_name.view(), name_columns);
  set_cursor(row, table_handheld_column);
  write_left_aligned(entry.handheld_name.view(), handheld_name_max);
  set_cursor(row, table_type_column);
  const char type = entry.file_type != file_type_none ? entry.file_type : ' ';
  write_console(std::string_view(&type, 1));
  set_cursor(row, table_size_column);
  if (entry.file_type != file_type_none && entry.error_code == errors::none) {
    draw_size_columns(entry);
  } else if (entry.file_type != file_type_none && entry.error_code >= 0) {
    write_console(error_message(entry.error_code));
  } else {
    write_console(escape::erase_to_end_of_line);
  }
}

void draw_size_columns(const ComponentEntry& entry) {
  write_console(size_columns(entry));
  if (entry.file_type != file_type_data) write_console(escape::erase_to_end_of_line);
}

void draw_table_rows(const ConversionJob& job, int from_index) {
  const int bottom = table_view().top_index + table_visible_rows;
  for (int index = from_index; index < bottom; ++index) draw_table_row(job, index);
}

void erase_table_rows() {
  for (int row = table_first_row; row < table_first_row + table_visible_rows; ++row) {
    set_cursor(row, 0);
    write_console(escape::erase_to_end_of_line);
  }
}

void show_table_from_top(const ConversionJob& job) {
  table_view() = TableView{};
  // Entries 0-9 as far as they exist; the row of entry component_count is erased.
  const int last = std::min(table_visible_rows - 1, job.component_count);
  for (int index = 0; index <= last; ++index) draw_table_row(job, index);
  set_cursor(table_first_row, 0);
}

void reset_table_view(const ConversionJob& job) {
  erase_table_rows();
  show_table_from_top(job);
}

bool page_up(const ConversionJob& job) {
  TableView& view = table_view();
  if (view.top_index <= 0) return false;
  erase_table_rows();
  view.top_index = std::max(0, view.top_index - table_visible_rows);
  draw_table_rows(job, view.top_index);
  return true;
}

bool page_down(const ConversionJob& job) {
  TableView& view = table_view();
  if (view.top_index + table_visible_rows >= job.component_count) return false;
  erase_table_rows();
  view.top_index += table_visible_rows;
  draw_table_rows(job, view.top_index);
  return true;
}

void bring_into_view(const ConversionJob& job, int index) {
  TableView& view = table_view();
  // A page at a time, as often as needed: the conversion may jump back from the
  // last program to the first data file.
  while (index < view.top_index && page_up(job)) {
  }
  while (index >= view.top_index + table_visible_rows && page_down(job)) {
  }
  view.current_index = index;
  view.cursor_row = table_row_of(index);
  view.cursor_column = 0;
  set_cursor(view.cursor_row, 0);
}

}  // namespace orvel
