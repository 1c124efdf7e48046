// converter/screen/terminal.h - the bottom layer of the converter's screen and the
// screen's part of the fatal exit.
//
//   screen_state()                  the layer's flags: screen_active, error_line_shown
//   escape::...                     the DOS-console escape sequences the screen writes
//   write_console(text)             raw text to the console (no formatting)
//   set_cursor(row, column)         video BIOS cursor move, rows/columns from 0
//   write_at(row, column, text)     set_cursor, then write_console
//   ScreenText                      cursor moves and text put together and written in
//                                   one piece: the same bytes as set_cursor and
//                                   write_console one by one, in one service call
//   read_key()                      one key: scan code << 8 | character (keyboard BIOS)
//   show_error_line(format, a, b)   message in inverse video on row 22, cursor kept
//   clear_error_line()              removes it, if one stands there
//   status::...                     the 33-character status texts; show_status(text)
//   draw_key_label(k, top, bottom)  the two label lines of function key k (1-8)
//   clear_key_labels()              erases rows 23 and 24
//   blank_key_labels()              eight empty inverse label boxes
//   show_fatal_message(message)     the message of the fatal exit (converter/job/
//                                   fatal_exit.h), the screen restored around it when
//                                   it is active; the application installs it
//   finish_screen()                 the end of a normal run with the screen active
//
// Key codes (what read_key returns) are in platform/bios_keys.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/job/conversion_job.h"
#include "converter/job/format.h"

namespace orvel {

struct ScreenState {
  bool screen_active = false;     // the main screen is drawn (line wrap is off)
  bool error_line_shown = false;  // a message stands on the error line
};
ScreenState& screen_state();

namespace escape {
inline constexpr std::string_view save_cursor = "\x1b[s";
inline constexpr std::string_view restore_cursor = "\x1b[u";
inline constexpr std::string_view erase_to_end_of_line = "\x1b[K";
inline constexpr std::string_view clear_screen = "\x1b[2J";
inline constexpr std::string_view inverse_on = "\x1b[0;7m";
inline constexpr std::string_view attributes_off = "\x1b[0m";
inline constexpr std::string_view line_wrap_off = "\x1b[=7l";
inline constexpr std::string_view line_wrap_on = "\x1b[=7h";
}  // namespace escape

namespace status {
inline constexpr std::string_view entering_dev_names = "Status: Entering dev. sys. names ";
inline constexpr std::string_view entering_handheld_names = "Status: Entering handheld names  ";
inline constexpr std::string_view converting = "Status: Converting               ";
inline constexpr std::string_view converting_command_file = "Status: Converting (command file)";
inline constexpr std::string_view conversion_finished = "Status: Conversion finished      ";
}  // namespace status

inline constexpr int error_line_row = 22;
inline constexpr int key_label_row = 23;
inline constexpr int status_row = 1, status_column = 47;

bool write_console(std::string_view text);
void set_cursor(int row, int column);
void write_at(int row, int column, std::string_view text);

class ScreenText {
 public:
  ScreenText() = default;
  ScreenText(const ScreenText&) = delete;
  ScreenText& operator=(const ScreenText&) = delete;

  void move_to(int row, int column);
  void add(std::string_view text);
  void add(std::size_t count, char c);
  // Writes what was put together so far (nothing is written without it).
  void write();

 private:
  // Room for a page of the table; more text is written as the room fills.
  std::array<char, 2048> text_;
  std::size_t size_ = 0;
};
std::uint16_t read_key();

void show_error_line(std::string_view format, const FormatArg& first = 0, const FormatArg& second = 0);
void clear_error_line();
// Writes a status text at row 1, column 47.
void show_status(std::string_view text);

void draw_key_label(int key, std::string_view top, std::string_view bottom);
void clear_key_labels();
void blank_key_labels();
// The centred 8-column text of a key label.
std::string centred_label(std::string_view text);

void show_fatal_message(std::optional<std::string_view> message);
void finish_screen();

}  // namespace orvel
