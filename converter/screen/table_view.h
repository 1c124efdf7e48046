// converter/screen/table_view.h - the component table on screen: ten entries at
// a time in rows 10 to 19, and the view state that the table editor and the
// conversion share.
//
//   table_view()                 the view state: top index (entry in row 10), current
//                                index, cursor row and cursor column in the name
//   table_row_of(index)          the screen row of an entry: 10 + index - top index
//   draw_table_row(job, i)       one entry in its row (or the row erased when there is
//                                no such entry); a failed entry shows its error message
//   draw_table_rows(job, from)   the rows of entries from..top+9
//   show_table_from_top(job)     top, current index and cursor column 0; rows drawn for
//                                entries 0-9; cursor to row 10, column 0
//   reset_table_view(job)        rows erased first, then show_table_from_top
//   page_up(job), page_down(job) the view moved by (at most) ten entries and redrawn,
//                                as PgUp and PgDn do; false when it could not move.
//                                The cursor is left to the caller.
//   draw_size_columns(entry)     a converted entry's sizes at the cursor, the rest of the
//                                line erased after those of a program or handler
//   bring_into_view(job, i)      pages (ten entries at a time) until entry i is visible,
//                                then puts the cursor (row and current index) on it,
//                                column 0; with a ScreenText, all that is put into it
//
// Each of these writes what it draws in one piece (ScreenText).
//
// Row layout: columns 0-20 dev_name, 23-26 handheld_name, 35 file_type, from 45
// the sizes ("%02x%04xh", "    %04xh", and for type D "         %04xh") or the
// error message.
#pragma once

#include "converter/job/conversion_job.h"
#include "converter/screen/terminal.h"

namespace orvel {

inline constexpr int table_first_row = 10;
inline constexpr int table_visible_rows = 10;
inline constexpr int table_handheld_column = 23;
inline constexpr int table_type_column = 35;
inline constexpr int table_size_column = 45;

struct TableView {
  int top_index = 0;
  int current_index = 0;
  int cursor_row = table_first_row;
  int cursor_column = 0;
};
TableView& table_view();

int table_row_of(int index);
void draw_table_row(const ConversionJob& job, int index);
void draw_table_rows(const ConversionJob& job, int from_index);
void show_table_from_top(const ConversionJob& job);
void reset_table_view(const ConversionJob& job);
bool page_up(const ConversionJob& job);
bool page_down(const ConversionJob& job);
void draw_size_columns(const ComponentEntry& entry);
void bring_into_view(const ConversionJob& job, int index);
void bring_into_view(ScreenText& out, const ConversionJob& job, int index);

}  // namespace orvel
