/*
 * Paints the fixed parts of the main screen and refreshes single fields in it. The helpers place
 * the cursor themselves, so they can be called in any order once draw_main_screen has cleared the
 * screen. Fields that can shrink are padded or blanked, because nothing else removes the old
 * characters. Whether a description was loaded is read from one shared state object and decides if
 * the file count and MDS kind are shown at first.
 */
#include "converter/screen/main_screen.h"

#include <string>

#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/job/sign_on.h"
#include "converter/screen/table_view.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

struct HeadingText {
  int row;
  int column;
  std::string_view text;
};

constexpr HeadingText table_heading[] = {
    {7, 0, "Development System"}, {7, 21, "Handheld"},   {7, 33, "File"},
    {7, 44, " Actual"},           {7, 54, "Allocated"},  {7, 65, "    Size"},
    {8, 0, "    File Name"},      {8, 21, "File Name"},  {8, 33, "Type"},
    {8, 43, "Size(byte)"},        {8, 54, "Size(para)"}, {8, 65, "Increment(para)"},
};
constexpr int heading_rule_row = 9;

}  // namespace

// The state is created on the first call, and every caller gets the same object.
MainScreenState& main_screen_state() {
  static MainScreenState state;
  return state;
}

void show_mds_kind(const ConversionJob& job) {
  if (job.mds_kind == MdsKind::rom) {
    write_at(1, mds_kind_column, "ROM MDS file");
    set_cursor(2, mds_kind_column);
    print(console(), "Directory %d (%d KB)  ", job.directory_number, job.rom_size_kb);
  } else {
    write_at(1, mds_kind_column, "RAM MDS file");
    // Wipes a directory line left by an earlier ROM choice; "Directory 1 (128 KB)" is exactly 20
    // characters.
    write_at(2, mds_kind_column, std::string(20, ' '));
  }
}

void draw_main_screen(ConversionJob& job, bool command_file_warning) {
  const bool loaded = main_screen_state().description_loaded;
  // Line wrap goes off before the 80-character rule is drawn, so that filling the last column
  // cannot push the cursor to the next row.
  write_console(std::string(escape::clear_screen) + std::string(escape::line_wrap_off) +
                std::string(escape::attributes_off));
  set_cursor(0, 0);
  // Erasing while inverse is on is meant to extend the bar beyond the text.
  write_console(std::string(escape::inverse_on) + std::string(escape::erase_to_end_of_line) +
                std::string(sign_on_text) + std::string(escape::attributes_off));
  write_at(1, 0, "Output file(s)");
  show_file_count(loaded ? job.component_count : 0);
  if (loaded) show_mds_kind(job);
  // The first empty name ends the list, so names after a gap are not shown.
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k)
    write_at(output_names_row + k, 0, job.output_names[k].view());
  for (const HeadingText& heading : table_heading) write_at(heading.row, heading.column, heading.text);
  set_cursor(heading_rule_row, 0);
  write_console(std::string(80, '-'));
  blank_key_labels();
  screen_state().screen_active = true;
  // Comes last because clearing the screen would have removed it.
  if (command_file_warning) show_error_line(error_message(errors::command_file_warning));
}

// Shows the kind and the table even if no description was marked as loaded, in which case
// draw_main_screen leaves the kind out.
void draw_command_file_screen(ConversionJob& job) {
  draw_main_screen(job, false);
  set_cursor(1, mds_kind_column);
  write_console(escape::erase_to_end_of_line);
  show_mds_kind(job);
  show_table_from_top(job);
}

void show_output_names(const ConversionJob& job) {
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k) {
    // Blank the field, then the name from column 0 of its row.
    write_at(output_names_row + k, 0, std::string(20, ' '));
    write_at(output_names_row + k, 0, job.output_names[k].view());
  }
}

void show_file_count(int count) {
  set_cursor(files_row, files_column);
  // The two blanks cover lost digits, as when 100 drops to 9.
  print(console(), "Files: %d  ", count);
}

void blank_output_name_row(int k) {
  set_cursor(output_names_row + k, 0);
  write_console(std::string(25, ' '));
}

bool check_component_count(ConversionJob& job) {
  // The count runs to the last used slot, so gaps use up the limit too: with a limit of 31, a
  // single file in slot 31 makes the count 32 and is refused.
  recount_components(job);
  const int limit = component_file_limit(job);
  if (job.component_count <= limit) return true;
  show_error_line(error_message(errors::too_many_component_files), limit);
  return false;
}

}  // namespace orvel
