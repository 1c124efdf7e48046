// platform/console.h - the host console: what the DOS console (ANSI driver) and the
// video BIOS do, spelled for a modern terminal.
//
//   translate_console_text(text)  DOS-console escape sequences -> host terminal ones
//                                 (ESC[=7l / ESC[=7h line wrap -> ESC[?7l / ESC[?7h)
//   cursor_move_sequence(r, c)    the absolute cursor move for video BIOS function 02h
//                                 (rows and columns from 0)
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string translate_console_text(std::string_view text);
std::string cursor_move_sequence(int row, int column);

}  // namespace platform
