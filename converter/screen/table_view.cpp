/*
 * Draws the component table by collecting cursor moves and text in a ScreenText. The helpers in
 * the unnamed namespace only add to it; the public drawing functions write it out once, except the
 * bring_into_view overload that leaves the writing to its caller. Entry rows are placed through
 * the shared view state, so top_index must be changed before rows are added. Paging erases the ten
 * rows, moves top_index and adds the entries again.
 */
#include "converter/screen/table_view.h"

#include <algorithm>

#include "converter/job/error_table.h"
#include "converter/job/size_columns.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

// One column more than the longest name, so at least one blank follows a name and covers older
// text.
constexpr int name_columns = dev_name_max + 1;

// `text` and blanks up to `width` (a longer text whole).
void add_left_aligned(ScreenText& out, std::string_view text, std::size_t width) {
  out.add(text);
  if (text.size() < width) out.add(width - text.size(), ' ');
}

void add_size_columns(ScreenText& out, const ComponentEntry& entry) {
  out.add(size_columns(entry));
  // Only a data file has the last size column; for other types an older value there must be
  // erased.
  if (entry.file_type != file_type_data) out.add(escape::erase_to_end_of_line);
}

// One entry's row, put together (the cursor moves with it).
void add_table_row(ScreenText& out, const ConversionJob& job, int index) {
  const int row = table_row_of(index);
  out.move_to(row, 0);
  // An empty table keeps its first row: with component_count 0, entry 0 is drawn and entry 1
  // erased; with 3, entries 0 to 2 are drawn and entry 3 erased.
  const bool beyond = job.component_count != 0 ? index >= job.component_count : index > 0;
  if (beyond) {
    out.add(escape::erase_to_end_of_line);
    return;
  }
  const ComponentEntry& entry = job.components[index];
  add_left_aligned(out, entry.dev_name.view(), name_columns);
  out.move_to(row, table_handheld_column);
  add_left_aligned(out, entry.handheld_name.view(), handheld_name_max);
  out.move_to(row, table_type_column);
  const char type = entry.file_type != file_type_none ? entry.file_type : ' ';
  out.add(std::string_view(&type, 1));
  out.move_to(row, table_size_column);
  // Sizes stand only for an entry that has a type and no error. A negative code other than
  // errors::none shows neither sizes nor a message.
  if (entry.file_type != file_type_none && entry.error_code == errors::none) {
    add_size_columns(out, entry);
  } else if (entry.file_type != file_type_none && entry.error_code >= 0) {
    out.add(error_message(entry.error_code));
  } else {
    out.add(escape::erase_to_end_of_line);
  }
}

void add_table_rows(ScreenText& out, const ConversionJob& job, int from_index) {
  // from_index must not be less than top_index, or table_row_of would give rows above the table.
  const int bottom = table_view().top_index + table_visible_rows;
  for (int index = from_index; index < bottom; ++index) add_table_row(out, job, index);
}

void add_erased_table_rows(ScreenText& out) {
  for (int row = table_first_row; row < table_first_row + table_visible_rows; ++row) {
    out.move_to(row, 0);
    out.add(escape::erase_to_end_of_line);
  }
}

// Top, current index and cursor column 0; rows of entries 0-9; cursor to row 10.
void add_table_from_top(ScreenText& out, const ConversionJob& job) {
  // Comes before the rows, because table_row_of reads top_index.
  table_view() = TableView{};
  // Entries 0-9 as far as they exist; the row of entry component_count is erased.
  const int last = std::min(table_visible_rows - 1, job.component_count);
  for (int index = 0; index <= last; ++index) add_table_row(out, job, index);
  out.move_to(table_first_row, 0);
}

bool add_page_up(ScreenText& out, const ConversionJob& job) {
  TableView& view = table_view();
  if (view.top_index <= 0) return false;
  add_erased_table_rows(out);
  // The last step may be shorter than a page: from top index 13 the view goes to 3, then to 0.
  view.top_index = std::max(0, view.top_index - table_visible_rows);
  add_table_rows(out, job, view.top_index);
  return true;
}

bool add_page_down(ScreenText& out, const ConversionJob& job) {
  TableView& view = table_view();
  // With 25 entries a view at 10 moves on to 20, while one at 15 already shows the last entry and
  // stays.
  if (view.top_index + table_visible_rows >= job.component_count) return false;
  add_erased_table_rows(out);
  view.top_index += table_visible_rows;
  add_table_rows(out, job, view.top_index);
  return true;
}

}  // namespace

TableView& table_view() {
  static TableView view;
  return view;
}

int table_row_of(int index) { return table_first_row + index - table_view().top_index; }

void draw_table_row(const ConversionJob& job, int index) {
  ScreenText out;
  add_table_row(out, job, index);
  out.write();
}

void draw_size_columns(const ComponentEntry& entry) {
  ScreenText out;
  add_size_columns(out, entry);
  out.write();
}

void draw_table_rows(const ConversionJob& job, int from_index) {
  ScreenText out;
  add_table_rows(out, job, from_index);
  out.write();
}

void show_table_from_top(const ConversionJob& job) {
  ScreenText out;
  add_table_from_top(out, job);
  out.write();
}

void reset_table_view(const ConversionJob& job) {
  ScreenText out;
  add_erased_table_rows(out);
  add_table_from_top(out, job);
  out.write();
}

bool page_up(const ConversionJob& job) {
  ScreenText out;
  const bool moved = add_page_up(out, job);
  out.write();
  return moved;
}

bool page_down(const ConversionJob& job) {
  ScreenText out;
  const bool moved = add_page_down(out, job);
  out.write();
  return moved;
}

// The view state changes at once, although the text waits in `out` until the caller writes it.
// `index` must be an existing entry: paging stops at the last page, and a larger index would put
// the cursor below the table.
void bring_into_view(ScreenText& out, const ConversionJob& job, int index) {
  TableView& view = table_view();
  // A page at a time, as often as needed: the conversion may jump back from the
  // last program to the first data file.
  while (index < view.top_index && add_page_up(out, job)) {
  }
  while (index >= view.top_index + table_visible_rows && add_page_down(out, job)) {
  }
  view.current_index = index;
  view.cursor_row = table_row_of(index);
  view.cursor_column = 0;
  out.move_to(view.cursor_row, 0);
}

void bring_into_view(const ConversionJob& job, int index) {
  ScreenText out;
  bring_into_view(out, job, index);
  out.write();
}

}  // namespace orvel
