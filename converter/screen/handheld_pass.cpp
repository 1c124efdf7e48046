/*
 * Completes the component table after the output names are known, one entry at a time and in the
 * entry's own row. Each question repeats, with an error line, until its answer is accepted, and
 * the result is written back in its final form. The type is asked before the sizes because it
 * decides whether they are asked at all. Row numbers depend on how the table is scrolled, so an
 * entry is brought into view before its questions start.
 */
#include "converter/screen/handheld_pass.h"

#include <string>

#include "converter/job/digits.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/job/names.h"
#include "converter/screen/field_input.h"
#include "converter/screen/main_menu.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/table_view.h"
#include "converter/screen/terminal.h"
#include "platform/bios_keys.h"

namespace orvel {

namespace {

// "A/D/H? " is asked two columns before the type letter, which "  %c" then writes in place.
constexpr int type_prompt_column = table_type_column - 2;
constexpr int allocated_column = 56;
constexpr int increment_column = 70;
// Both sizes include one place that read_field does not fill, so four characters can be typed. For
// the size fields this caps an answer at FFFFh, which fits the 16-bit value.
constexpr int handheld_name_field_size = 5;
constexpr int size_field_size = 5;

// A base name that is missing and a name that is unusable both end in the default: the user simply
// has to type one.
std::int16_t handheld_name_error(int result) {
  switch (result) {
    case name_begins_with_digit: return errors::handheld_name_begins_with_digit;
    case name_not_alphanumeric: return errors::handheld_name_not_alphanumeric;
    case name_duplicate: return errors::duplicate_handheld_name;
    default: return errors::handheld_name_required;
  }
}

// Writes a field's blank template, returns to its start and reads the answer there.
std::string read_field_over(ConversionJob& job, int row, int column, std::string_view blank_template, int size) {
  set_cursor(row, column);
  write_console(blank_template);
  set_cursor(row, column);
  return read_field(job, size);
}

// The name comes from the typed answer, else from the name already in the entry, else, on the
// first attempt only, from the development system name. For 1ST.EXE the first Enter reports the
// leading digit, and a second Enter reports that a name is required.
void ask_handheld_name(ConversionJob& job, int index, int row) {
  ComponentEntry& entry = job.components[static_cast<std::size_t>(index)];
  for (bool first_attempt = true;; first_attempt = false) {
    std::string answer = read_field_over(job, row, table_handheld_column, "    ", handheld_name_field_size);
    int result = name_unusable;
    if (!answer.empty()) {
      // Folding comes first because the duplicate check compares exactly: main would otherwise
      // slip past an earlier MAIN. The name is stored before the check, which reads it from the
      // job by index.
      entry.handheld_name = to_upper_ascii(answer);
      result = check_handheld_name(job, index);
    } else if (!entry.handheld_name.empty()) {
      result = check_handheld_name(job, index);
    } else if (first_attempt) {
      DefaultHandheldName name = default_handheld_name(entry.dev_name);
      result = name.status;
      if (result == name_ok) {
        entry.handheld_name = name.name;
        // A default can be well formed and still clash: SCAN1.EXE and SCAN2.EXE both yield SCAN.
        result = check_handheld_name(job, index);
      }
    }
    if (result == name_ok) break;
    show_error_line(error_message(handheld_name_error(result)));
    // Without this, Enter on the next attempt would offer the refused name again.
    entry.handheld_name.clear();
  }
  // Redrawn from the entry, since the screen may show lower case or, for a kept or default name,
  // only blanks.
  set_cursor(row, table_handheld_column);
  write_console(left_aligned(entry.handheld_name.view(), handheld_name_max));
}

// An EXE file may be a program, a handler or a data file: one key decides.
char ask_program_type(ConversionJob& job, const ComponentEntry& entry, int row) {
  for (;;) {
    set_cursor(row, type_prompt_column);
    write_console("A/D/H? ");
    std::uint16_t key = read_key();
    if (key == bios_key::f1 || bios_key::is_character(key, bios_key::ctrl_c)) fatal_exit(job, "^C");
    unsigned char c = bios_key::character(key);
    if (c == 'a' || c == 'A') return file_type_program;
    if (c == 'd' || c == 'D') return file_type_data;
    if (c == 'h' || c == 'H') return file_type_handler;
    // Enter keeps a type only if it is one of the three offered here; an entry with no type yet,
    // or marked as BASIC, must be answered with a letter.
    bool keep = (c == bios_key::enter || c == bios_key::line_feed) && entry.file_type != file_type_none &&
                entry.file_type != file_type_basic;
    if (keep) return entry.file_type;
    show_error_line(error_message(errors::illegal_file_type));
  }
}

void ask_file_type(ConversionJob& job, int index, int row) {
  ComponentEntry& entry = job.components[static_cast<std::size_t>(index)];
  char by_extension = classify_by_extension(entry.dev_name);
  // For any extension but EXE the type is overwritten without a question, whatever the entry held
  // before.
  entry.file_type = by_extension == file_type_program ? ask_program_type(job, entry, row) : by_extension;
  clear_error_line();
  set_cursor(row, type_prompt_column);
  // The two blanks bring the letter to the type column, and those after it wipe the rest of the
  // prompt.
  print(console(), "  %c      ", entry.file_type);
}

// One size field in paragraphs: a hexadecimal answer is stored, then checked;
// Enter keeps the value (not shown, only the template is) until the first error.
template <class Accept>
void ask_size(ConversionJob& job, int row, int column, std::uint16_t& value, std::int16_t error,
              Accept accept) {
  for (bool first_attempt = true;; first_attempt = false) {
    std::string answer = read_field_over(job, row, column, "    h   ", size_field_size);
    bool accepted = false;
    if (!answer.empty()) {
      if (classify_digits(answer) != DigitClass::refused) {
        // Digits alone are read as hexadecimal too: 10 means 10h, or 16 paragraphs.
        value = static_cast<std::uint16_t>(hexadecimal_value(answer));
        accepted = accept(value);
      }
    } else if (first_attempt) {
      // A refused value is already in the entry by the second attempt, so an empty answer can no
      // longer stand for the old one.
      accepted = accept(value);
    }
    if (accepted) break;
    show_error_line(error_message(error));
  }
  clear_error_line();
  set_cursor(row, column);
  print(console(), "%04xh   ", value);
}

void ask_data_sizes(ConversionJob& job, int index, int row) {
  ComponentEntry& entry = job.components[static_cast<std::size_t>(index)];
  // Has to come first, as the display and the lower limit below use the size it stores. If the
  // file is missing, the earlier size stays.
  measure(job, index);
  set_cursor(row, table_size_column);
  print(console(), "%02x%04xh", static_cast<unsigned>(entry.actual_size >> 16),
        static_cast<unsigned>(entry.actual_size & 0xFFFF));
  const std::uint32_t least = paragraphs_for(entry.actual_size);
  // Zero marks an entry not sized yet, which starts at the smallest allocation and an increment of
  // 1. Sizes set earlier are kept as the values Enter accepts.
  if (entry.allocated_paras == 0) {
    entry.allocated_paras = static_cast<std::uint16_t>(least);
    entry.increment_paras = 1;
  }
  // The allocation may exceed the file but not fall below it, while the increment takes any value,
  // zero included.
  ask_size(job, row, allocated_column, entry.allocated_paras, errors::illegal_allocated_size,
           [least](std::uint16_t paras) { return paras >= least; });
  ask_size(job, row, increment_column, entry.increment_paras, errors::illegal_size_increment,
           [](std::uint16_t) { return true; });
}

}  // namespace

void ask_entry(ConversionJob& job, int index) {
  // Computed once for all the questions, so the caller must have the entry in view and must not
  // scroll until they are done.
  const int row = table_row_of(index);
  ask_handheld_name(job, index, row);
  ask_file_type(job, index, row);
  if (job.components[static_cast<std::size_t>(index)].file_type == file_type_data && job.mds_kind == MdsKind::ram)
    ask_data_sizes(job, index, row);
}

void run_handheld_pass(ConversionJob& job) {
  show_file_count(used_entry_count(job));
  show_status(status::entering_handheld_names);
  show_table_from_top(job);
  // Runs one slot past the last entry so that this slot is cleared too; the second test stops it
  // when the table is full.
  for (int index = 0; index <= job.component_count && index < component_table_size; ++index) {
    if (index < job.component_count && job.components[static_cast<std::size_t>(index)].in_use()) {
      bring_into_view(job, index);
      draw_table_row(job, index);
      ask_entry(job, index);
    } else {
      clear_entry(job, index);
      // A row emptied by hand still shows the handheld name and sizes it had.
      const int row = table_row_of(index);
      // A slot scrolled out of view has a row outside the table area, and drawing it would
      // overwrite other parts of the screen.
      if (row >= table_first_row && row < table_first_row + table_visible_rows) draw_table_row(job, index);
    }
  }
}

}  // namespace orvel
