/*
 * Applies one key at a time to the component table, changing the job's entries and the shared
 * table view together and redrawing what changed. edit_table_key picks the action; the helpers
 * below it move the cursor, edit the name or shift whole entries. Throughout, cursor_row must
 * equal table_first_row + current_index - top_index, because edits go to current_index while the
 * text is written at cursor_row. A helper that changes one of the three has to adjust another.
 */
#include "converter/screen/table_editor.h"

#include <algorithm>
#include <string>

#include "converter/job/error_table.h"
#include "converter/screen/field_input.h"
#include "converter/screen/table_view.h"
#include "converter/screen/terminal.h"
#include "platform/bios_keys.h"

namespace orvel {

namespace {

ComponentEntry& current_entry(ConversionJob& job) {
  return job.components[static_cast<std::size_t>(table_view().current_index)];
}

// Also the rightmost cursor position in the row: one past the last character, where typing
// appends.
int name_length(ConversionJob& job) { return current_entry(job).dev_name_length; }

void place_cursor() { set_cursor(table_view().cursor_row, table_view().cursor_column); }

// After a move to another entry the cursor stays inside that entry's name.
void enter_row(ConversionJob& job) {
  TableView& view = table_view();
  view.cursor_column = std::min(view.cursor_column, name_length(job));
  place_cursor();
}

// For use after paging, when top_index has changed but the cursor row has not: top 20 and row 13
// give entry 20 + 13 - 10 = 23.
void set_current_from_row(ConversionJob& job) {
  TableView& view = table_view();
  view.current_index = view.top_index + view.cursor_row - table_first_row;
  enter_row(job);
}

// The view moves by one entry while the cursor keeps its screen row.
void scroll_back(ConversionJob& job) {  // Ctrl-W
  // Top and current index drop together, so the cursor's screen row still belongs to the current
  // entry.
  TableView& view = table_view();
  if (view.top_index == 0) return;
  --view.top_index;
  --view.current_index;
  view.cursor_column = 0;
  draw_table_rows(job, view.top_index);
  place_cursor();
}

// Ctrl-Z: only while an entry is hidden below the view, so the view never shows
// an empty row past the end of the table with the cursor on it.
void scroll_forward(ConversionJob& job) {
  TableView& view = table_view();
  // With 12 entries the view stops at top 2, where rows 10 to 19 show entries 2 to 11.
  if (view.top_index + table_visible_rows >= job.component_count) return;
  ++view.top_index;
  ++view.current_index;
  view.cursor_column = 0;
  draw_table_rows(job, view.top_index);
  place_cursor();
}

void move_up(ConversionJob& job) {
  TableView& view = table_view();
  if (view.current_index == 0) return;
  // On the first visible row the cursor cannot go higher, so the view scrolls instead, which also
  // puts the cursor at column 0 rather than keeping its column.
  if (view.current_index == view.top_index) return scroll_back(job);
  --view.current_index;
  --view.cursor_row;
  enter_row(job);
}

void move_down(ConversionJob& job) {
  TableView& view = table_view();
  // With an empty table the limit is -1, so the key does nothing.
  if (view.current_index >= job.component_count - 1) return;
  if (view.current_index == view.top_index + table_visible_rows - 1) return scroll_forward(job);
  ++view.current_index;
  ++view.cursor_row;
  enter_row(job);
}

void page_back(ConversionJob& job) {
  if (page_up(job)) set_current_from_row(job);
}

void page_forward(ConversionJob& job) {
  if (!page_down(job)) return;
  TableView& view = table_view();
  int rows_shown = job.component_count - view.top_index;
  // A last page may be partly filled. With 13 entries and top 10, three rows are shown and the
  // cursor goes to row 12, the last entry, instead of an erased row.
  if (rows_shown < table_visible_rows) view.cursor_row = table_first_row + std::max(rows_shown - 1, 0);
  set_current_from_row(job);
}

// Writes the name from `column` on, with `trailing` blanks after it for what the
// name no longer covers, and puts the cursor back at the cursor column.
void rewrite_name_from(ConversionJob& job, int column, int trailing) {
  TableView& view = table_view();
  set_cursor(view.cursor_row, column);
  std::string rest(current_entry(job).dev_name.view().substr(static_cast<std::size_t>(column)));
  write_console(rest + std::string(static_cast<std::size_t>(trailing), ' '));
  place_cursor();
}

void insert_character(ConversionJob& job, char c) {
  TableView& view = table_view();
  ComponentEntry& entry = current_entry(job);
  // The limit is checked before anything changes, so a full name stays as it was and only the
  // error line is written.
  if (entry.dev_name_length >= dev_name_max) {
    show_error_line(error_message(errors::too_many_characters), dev_name_max);
    return;
  }
  clear_error_line();
  std::string name(entry.dev_name.view());
  name.insert(static_cast<std::size_t>(view.cursor_column), 1, c);
  entry.set_dev_name(name);
  ++view.cursor_column;
  // The cursor has already advanced, so the rewrite starts one column back, at the new character,
  // and covers everything it pushed right.
  rewrite_name_from(job, view.cursor_column - 1, 1);
}

void delete_character_under_cursor(ConversionJob& job) {
  TableView& view = table_view();
  ComponentEntry& entry = current_entry(job);
  // At the end of the name there is nothing under the cursor. The check also keeps erase within
  // the string.
  if (view.cursor_column >= entry.dev_name_length) return;
  clear_error_line();
  std::string name(entry.dev_name.view());
  name.erase(static_cast<std::size_t>(view.cursor_column), 1);
  entry.set_dev_name(name);
  // The shortened name leaves its old last character on screen; the trailing blanks cover it.
  rewrite_name_from(job, view.cursor_column, 2);
}

void delete_character_left(ConversionJob& job) {
  TableView& view = table_view();
  if (view.cursor_column == 0) return;
  // The cursor is never beyond the end of the name, so after this step there is a character under
  // it to delete.
  --view.cursor_column;
  delete_character_under_cursor(job);
}

// Removes the part from the cursor to the end first, then the part to its left, ending with an
// empty name and the cursor at column 0.
void delete_name(ConversionJob& job) {
  while (table_view().cursor_column < name_length(job)) delete_character_under_cursor(job);
  while (table_view().cursor_column > 0) delete_character_left(job);
}

void insert_entry(ConversionJob& job) {
  TableView& view = table_view();
  if (job.component_count >= component_table_size) return;
  // An empty table still shows entry 0 as a blank row, so that row is counted before the new one
  // is added, giving two.
  if (job.component_count == 0) job.component_count = 1;
  const int last = job.component_count - 1;
  ++job.component_count;
  view.cursor_column = 0;
  auto& entries = job.components;
  // Copies from the end backwards, so an entry is moved up before its slot is overwritten. The
  // size check above guarantees that the highest slot written exists.
  for (int i = last; i > view.current_index; --i)
    entries[static_cast<std::size_t>(i + 1)] = entries[static_cast<std::size_t>(i)];
  clear_entry(job, view.current_index + 1);
  // On the last visible row the new entry lies just below the view; scrolling advances both
  // indexes and redraws, so the steps below must not run as well.
  if (view.current_index >= view.top_index + table_visible_rows - 1) return scroll_forward(job);
  ++view.current_index;
  ++view.cursor_row;
  draw_table_rows(job, view.current_index);
  place_cursor();
}

void delete_entry(ConversionJob& job) {
  TableView& view = table_view();
  auto& entries = job.components;
  // The loop reads slot i + 1, so end may be at most the last slot of the table. With 5 entries
  // and entry 2 deleted, slots 3 to 5 move down to 2 to 4 and slot 5 is cleared.
  const int end = std::min(job.component_count, component_table_size - 1);
  for (int i = view.current_index; i < end; ++i)
    entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i + 1)];
  clear_entry(job, end);
  if (job.component_count > 0) --job.component_count;
  // The deleted entry was the last, so the cursor moves to the one before. If that lies above the
  // view, the view moves up by one and the cursor row stays. Deleting the sole entry leaves index
  // 0 on a blank row.
  if (view.current_index >= job.component_count && view.current_index > 0) {
    if (view.current_index == view.top_index) {
      --view.top_index;  // the rows are all redrawn below
    } else {
      --view.cursor_row;
    }
    --view.current_index;
  }
  view.cursor_column = 0;
  draw_table_rows(job, view.current_index);
  place_cursor();
}

}  // namespace

void edit_table_key(ConversionJob& job, std::uint16_t key) {
  TableView& view = table_view();
  // Cursor keys are matched by their full key code first, since they carry no character; the
  // second switch works on the character alone.
  switch (key) {
    case bios_key::up: clear_error_line(); return move_up(job);
    case bios_key::down: clear_error_line(); return move_down(job);
    case bios_key::left:
      view.cursor_column = std::max(view.cursor_column - 1, 0);
      return place_cursor();
    case bios_key::right:
      // The cursor may stand one past the last character, but not beyond the maximum name length.
      view.cursor_column = std::min({view.cursor_column + 1, dev_name_max, name_length(job)});
      return place_cursor();
    case bios_key::page_up: clear_error_line(); return page_back(job);
    case bios_key::page_down: clear_error_line(); return page_forward(job);
    case bios_key::del: return delete_character_under_cursor(job);
    default: break;
  }
  quit_on_quit_key(job, key);
  unsigned char c = bios_key::character(key);
  if (c == 0) return;  // another function or cursor key
  switch (c) {
    case bios_key::ctrl_w: clear_error_line(); return scroll_back(job);
    case bios_key::ctrl_z: clear_error_line(); return scroll_forward(job);
    case bios_key::enter:
    case bios_key::tab: clear_error_line(); return insert_entry(job);
    case bios_key::escape: clear_error_line(); return delete_entry(job);
    case bios_key::backspace:
    case bios_key::delete_char: return delete_character_left(job);
    case bios_key::ctrl_u: return delete_name(job);
    default:
      // Control characters without a case above are ignored, so they cannot get into a name.
      if (c >= 0x20) insert_character(job, static_cast<char>(c));
  }
}

}  // namespace orvel
