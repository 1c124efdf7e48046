// platform/console.h - the host console: what the DOS console (ANSI driver) and the
// video BIOS do, spelled for a modern terminal.
//
//   translate_console_text(text)  DOS-console escape sequences -> host terminal ones
//                                 (ESC[=7l / ESC[=7h line wrap -> ESC[?7l / ESC[?7h;
//                                 ESC[2J also homes the cursor, as the DOS console does)
//   append_console_text(out, t)   the same, appended to `out`
//   restore_line_wrap_now()       turns the host terminal's line wrap on again at once
//                                 if the console text turned it off; for the way out
//                                 from a signal handler (async-signal-safe)
//   cursor_move_sequence(r, c)    the absolute cursor move for video BIOS function 02h
//                                 (rows and columns from 0), built in place: the
//                                 screen moves the cursor thousands of times a run
//   flush_console_output()        writes out console text held back: when standard
//                                 output is not a terminal (a log file, a pipe) the
//                                 text is collected and written in larger pieces (at
//                                 each line end, before an open or a wait for input,
//                                 when it is 20 ms old, and at the end); on a
//                                 terminal it goes out at once
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string translate_console_text(std::string_view text);
void append_console_text(std::string& out, std::string_view text);
void restore_line_wrap_now();

struct CursorMove {
  char text[26];  // ESC [ row ; column H, each number up to 11 characters
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
};
CursorMove cursor_move_sequence(int row, int column);
void flush_console_output();

}  // namespace platform
