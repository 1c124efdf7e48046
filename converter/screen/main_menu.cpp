/*
 * Lets the user edit the component table until F2 or F3 picks the kind of MDS file, then settles
 * the directory size and, for ROM, its geometry. The count check comes last because the file limit
 * follows from directory_bytes, which each choice sets. If there are too many files, control
 * returns to editing with the menu drawn again, and the choice has to be made afresh. The ROM
 * questions share one loop, ask_number, which is given its storing and checking steps as
 * callables.
 */
#include "converter/screen/main_menu.h"

#include <string>

#include "converter/job/digits.h"
#include "converter/job/error_table.h"
#include "converter/screen/field_input.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/table_editor.h"
#include "converter/screen/table_view.h"
#include "converter/screen/terminal.h"
#include "formats/mds_layout.h"
#include "platform/bios_keys.h"

namespace orvel {

namespace {

// Nine digits at most, so the value fits a 32-bit long; the directory number gets a single digit.
constexpr int rom_size_field_size = 10;
constexpr int directory_field_size = 2;
constexpr int directory_prompt_row = 5;
constexpr std::string_view rom_size_prompt = "ROM size (KB): ";

// Called with false, it blanks F2 and F3 while the ROM questions run, when neither key does
// anything. The cursor is saved because drawing the labels moves it.
void draw_menu_labels(bool offer_conversion) {
  write_console(escape::save_cursor);
  draw_key_label(1, "", "Quit");
  draw_key_label(2, offer_conversion ? "Create" : "", offer_conversion ? "RAM MDS" : "");
  draw_key_label(3, offer_conversion ? "Create" : "", offer_conversion ? "ROM MDS" : "");
  write_console(escape::restore_cursor);
}

// The shared loop of the two numeric ROM fields: a typed decimal value is stored
// before it is checked; an empty answer keeps the current value, but only until
// the first error.
template <class Store, class Current, class Accept>
void ask_number(ConversionJob& job, int row, int column, int size, std::int16_t error, Store store,
                Current current, Accept accept) {
  for (bool first_attempt = true;; first_attempt = false) {
    std::string answer = read_field(job, size);
    bool accepted = false;
    if (!answer.empty()) {
      if (classify_digits(answer) == DigitClass::decimal) {
        long value = decimal_value(answer);
        // The value is stored even when it is then refused, which is why current() is not
        // consulted after the first error.
        store(value);
        accepted = accept(value);
      }
    } else if (first_attempt) {
      accepted = accept(current());
    }
    if (accepted) {
      clear_error_line();
      return;
    }
    show_error_line(error_message(error));
    set_cursor(row, column);
    write_console(escape::erase_to_end_of_line);
  }
}

// ROM chosen: size, then (below 128 KB) the directory number; the prompts are
// wiped and the heading shows the new geometry.
void ask_rom_parameters(ConversionJob& job) {
  write_at(prompt_row, prompt_column, rom_size_prompt);
  ask_rom_size(job, prompt_row, prompt_column + static_cast<int>(rom_size_prompt.size()));
  // A 128 KB ROM has just one choice, so the number is set to 1 without a question.
  if (job.rom_size_kb == 128) {
    job.directory_bytes = directory_bytes_for_rom(128);
    job.directory_number = 1;
  } else {
    job.directory_bytes = directory_bytes_for_rom(job.rom_size_kb);
    write_at(directory_prompt_row, prompt_column, "Directory number: ");
    // The prompt text is 18 characters long, so the answer starts right after it.
    ask_directory_number(job, directory_prompt_row, prompt_column + 18);
    write_at(directory_prompt_row, prompt_column, escape::erase_to_end_of_line);
  }
  // The prompt and the widest answer the field takes: nothing of either may stay
  // when no output-name prompt follows at this place.
  write_at(prompt_row, prompt_column, std::string(rom_size_prompt.size() + rom_size_field_size - 1, ' '));
}

}  // namespace

int used_entry_count(const ConversionJob& job) {
  // Gaps are left out: with only slots 0 and 5 in use this gives 2, although component_count is 6.
  int used = 0;
  for (int i = 0; i < job.component_count && i < component_table_size; ++i)
    if (job.components[static_cast<std::size_t>(i)].in_use()) ++used;
  return used;
}

void ask_rom_size(ConversionJob& job, int row, int column) {
  // The check sees the full number, not the stored 16 bits: 65568 would be stored as 32 but is
  // still refused.
  ask_number(
      job, row, column, rom_size_field_size, errors::illegal_rom_size,
      [&](long value) { job.rom_size_kb = static_cast<std::uint16_t>(value); },
      [&] { return static_cast<long>(job.rom_size_kb); },
      [](long value) { return mds::legal_rom_size(static_cast<int>(value)); });
}

void ask_directory_number(ConversionJob& job, int row, int column) {
  // The highest legal number depends on the ROM size, so each size has its own message. From
  // ask_rom_parameters 128 never arrives here, which leaves 32 for the last case.
  std::int16_t error = job.rom_size_kb == 96   ? errors::directory_number_rom_96
                       : job.rom_size_kb == 64 ? errors::directory_number_rom_64
                                               : errors::directory_number_rom_32;
  ask_number(
      job, row, column, directory_field_size, error,
      [&](long value) { job.directory_number = static_cast<std::uint16_t>(value); },
      [&] { return static_cast<long>(job.directory_number); },
      [&](long value) { return mds::legal_directory_number(job.rom_size_kb, static_cast<int>(value)); });
}

void run_main_menu(ConversionJob& job) {
  show_status(status::entering_dev_names);
  do {
    // The count and labels are drawn elsewhere on the screen, so the cursor is put back
    // afterwards.
    write_console(escape::save_cursor);
    show_file_count(used_entry_count(job));
    write_console(escape::restore_cursor);
    draw_menu_labels(true);
    show_table_from_top(job);
    std::uint16_t key;
    while ((key = read_key()) != bios_key::f2 && key != bios_key::f3) edit_table_key(job, key);
    job.mds_kind = key == bios_key::f2 ? MdsKind::ram : MdsKind::rom;
    // A message about too many files from the previous round may still be showing.
    clear_error_line();
    draw_menu_labels(false);
    if (job.mds_kind == MdsKind::ram) {
      // ram_units counts kilobytes: the initial 2 gives a directory of 2048 bytes.
      job.directory_bytes = static_cast<std::uint16_t>(job.ram_units * 1024);
      write_at(1, mds_kind_column, std::string(17, ' '));
    } else {
      ask_rom_parameters(job);
      write_at(1, mds_kind_column, std::string(16, ' '));
    }
    show_mds_kind(job);
  } while (!check_component_count(job));
}

}  // namespace orvel
