/*
 * Collects one answer key by key, keeping the stored text and its echo on the screen in step. Each
 * key is first offered to the quit check, which does not return for F1 or Ctrl-C, and only then
 * treated as a character. Keys that are neither printable nor an editing key are dropped silently.
 */
#include "converter/screen/field_input.h"

#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/screen/terminal.h"
#include "platform/bios_keys.h"

namespace orvel {

namespace {

bool is_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Writing the blank moves the cursor right again, hence the second step left.
void erase_left_character() { print(console(), "%c[%dD %c[%dD", '\x1b', 1, '\x1b', 1); }

}  // namespace

void quit_on_quit_key(ConversionJob& job, std::uint16_t key) {
  if (key == bios_key::f1) {
    clear_error_line();
    fatal_exit(job);
  }
  if (bios_key::is_character(key, bios_key::ctrl_c)) {
    clear_error_line();
    fatal_exit(job, "^C");
  }
}

std::string read_field(ConversionJob& job, int size) {
  // A size of 5 therefore admits four characters.
  const std::size_t limit = static_cast<std::size_t>(size - 1);
  std::string text;
  for (;;) {
    std::uint16_t key = read_key();
    quit_on_quit_key(job, key);
    unsigned char c = bios_key::character(key);
    if (c == bios_key::enter || c == bios_key::tab) {
      clear_error_line();
      return text;
    }
    if (is_printable(c)) {
      if (text.size() < limit) {
        write_console(std::string_view(reinterpret_cast<const char*>(&c), 1));
        text.push_back(static_cast<char>(c));
      } else {
        // The refused character is neither echoed nor stored, and the message stays until the
        // field ends.
        show_error_line(error_message(errors::too_many_characters), static_cast<int>(limit));
      }
    } else if (c == bios_key::backspace || c == bios_key::delete_char) {
      if (!text.empty()) {
        erase_left_character();
        text.pop_back();
      }
    } else if (c == bios_key::ctrl_u) {
      for (; !text.empty(); text.pop_back()) erase_left_character();
    }
  }
}

}  // namespace orvel
