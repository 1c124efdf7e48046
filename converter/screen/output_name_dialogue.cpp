/*
 * Collects the output file names at the prompt, one slot of job.output_names after another, and
 * copies each accepted name into its row of the main screen. ask_output_names decides from the MDS
 * kind and ROM size how many names are wanted, and ask_output_name repeats the prompt until the
 * name is legal and differs from the earlier ones. Slots beyond the number wanted are emptied and
 * their rows blanked, so job and screen agree.
 */
#include "converter/screen/output_name_dialogue.h"

#include <string>

#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/job/names.h"
#include "converter/screen/field_input.h"
#include "converter/screen/main_menu.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/terminal.h"

namespace orvel {

namespace {

constexpr int output_name_field_size = 21;

void erase_prompt() {
  set_cursor(prompt_row, prompt_column);
  write_console(escape::erase_to_end_of_line);
}

void prompt_for_output_name(ConversionJob& job, int index, std::string_view label) {
  auto& name = job.output_names[static_cast<std::size_t>(index)];
  erase_prompt();
  set_cursor(prompt_row, prompt_column);
  if (name.empty()) {
    print(console(), "%s [.MDS]: ", label);
    // The text after the label, " [.MDS]: ", is 9 characters long, so for "Output file" (11) the
    // answer starts 20 columns after prompt_column.
    const int input_column = prompt_column + static_cast<int>(label.size()) + 9;
    std::string answer;
    while ((answer = read_field(job, output_name_field_size)).empty()) {
      show_error_line(error_message(errors::illegal_output_file_name));
      set_cursor(prompt_row, input_column);
    }
    name = build_name(answer, Extension::mds);
  } else {
    print(console(), "%s [%s]: ", label, name);
    std::string answer = read_field(job, output_name_field_size);
    if (!answer.empty()) name = build_name(answer, Extension::mds);
  }
}

void blank_output_name_rows(int from_index) {
  for (int index = from_index; index < output_file_max; ++index) blank_output_name_row(index);
}

}  // namespace

void ask_output_name(ConversionJob& job, int index, std::string_view label) {
  auto& name = job.output_names[static_cast<std::size_t>(index)];
  prompt_for_output_name(job, index, label);
  // A name given twice would let one temporary output file overwrite the other.
  while (!is_legal_file_name(name) || output_name_repeats_earlier(job, index)) {
    show_error_line(error_message(errors::illegal_output_file_name));
    // An emptied name makes the next prompt demand an answer; otherwise Enter would keep the
    // refused name and the loop would repeat.
    name.clear();
    prompt_for_output_name(job, index, label);
  }
  clear_error_line();
  set_cursor(output_names_row + index, 0);
  write_console(std::string(24, ' '));
  set_cursor(output_names_row + index, 0);
  write_console(name);
}

void ask_output_names(ConversionJob& job) {
  const bool several = job.mds_kind == MdsKind::rom && job.rom_size_kb >= 64;
  if (!main_screen_state().description_loaded && !several) return;
  if (!several) {
    // One output file: names left over from a larger ROM go, on screen as well.
    for (int index = 1; index < output_file_max; ++index) job.output_names[static_cast<std::size_t>(index)].clear();
    ask_output_name(job, 0, "Output file");
    erase_prompt();
    blank_output_name_rows(1);
    return;
  }
  // One output file per 32 KB of ROM: 64 KB asks for two names, 128 KB for four.
  const int count = job.rom_size_kb / 32;
  for (int index = 0; index < count; ++index)
    ask_output_name(job, index, format_text("Output file %d", index + 1));
  for (int index = count; index < output_file_max; ++index) job.output_names[static_cast<std::size_t>(index)].clear();
  erase_prompt();
  blank_output_name_rows(count);
}

}  // namespace orvel
