/*
 * Checks the exact bytes that console text translation and cursor moves produce.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Console, DosSequencesAreSpelledForTheHostTerminal) {
  struct Case {
    std::string_view dos, host;
  };
  // Cut-off and unlisted sequences, such as ESC[=7 and ESC[=3h, must come through unchanged.
  const Case cases[] = {
      {"\x1b[=7l", "\x1b[?7l"},
      {"a\x1b[=7hb", "a\x1b[?7hb"},
      {"\x1b[=7l\x1b[=7h", "\x1b[?7l\x1b[?7h"},
      {"\x1b[=7", "\x1b[=7"},
      {"\x1b[=3h", "\x1b[=3h"},
      {"\x1b[=7x", "\x1b[=7x"},
      {"\x1b[s\x1b[K\x1b[0;7m", "\x1b[s\x1b[K\x1b[0;7m"},
      {"plain text", "plain text"},
      {"\x1b[2J\x1b[=7l", "\x1b[2J\x1b[H\x1b[?7l"},  // the DOS clear screen also homes the cursor
      {"\x1b[2", "\x1b[2"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_console_text(c.dos), c.host);
  EXPECT_EQ(cursor_move_sequence(0, 0).view(), "\x1b[1;1H");
  EXPECT_EQ(cursor_move_sequence(22, 47).view(), "\x1b[23;48H");
  // Column 99 becomes 100, the first value past put_position's two-digit path, so this case covers
  // its to_chars branch.
  EXPECT_EQ(cursor_move_sequence(9, 99).view(), "\x1b[10;100H");
}

}  // namespace
}  // namespace platform
