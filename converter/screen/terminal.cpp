/*
 * Sends text, escape sequences and cursor moves to the console for the layers above. Cursor moves
 * go through the BIOS interface and text through the console, so ScreenText has to keep the two in
 * order when it joins them. Messages and labels are built from these primitives, and the flags in
 * screen_state() decide whether the error line needs clearing and whether an exit has a screen to
 * restore.
 */
#include "converter/screen/terminal.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/bios.h"

namespace orvel {
namespace {

// A label takes nine columns, the key digit and eight of text. F1 to F4 fill columns 0 to 35, F5
// to F8 columns 44 to 79, with a gap of eight between the groups.
constexpr std::array<int, 8> key_label_columns{0, 9, 18, 27, 44, 53, 62, 71};
constexpr std::size_t key_label_width = 8;

}  // namespace

ScreenState& screen_state() {
  static ScreenState state;
  return state;
}

bool write_console(std::string_view text) { return console().write(text); }

void set_cursor(int row, int column) { platform::bios().set_cursor(row, column); }

void ScreenText::move_to(int row, int column) {
  if (auto move = platform::bios().cursor_move_text(row, column)) {
    add(move->view());
    return;
  }
  // Without a text form of the move, the pending text must go out first, or it would appear at the
  // new position.
  write();
  set_cursor(row, column);
}

void ScreenText::add(std::string_view text) {
  if (text.size() > text_.size() - size_) write();
  // Text larger than the whole buffer goes straight out. The write above has already emptied the
  // buffer, so the order is kept.
  if (text.size() > text_.size()) {
    write_console(text);
    return;
  }
  std::copy(text.begin(), text.end(), text_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += text.size();
}

void ScreenText::add(std::size_t count, char c) {
  while (count > 0) {
    if (size_ == text_.size()) write();
    const std::size_t piece = std::min(count, text_.size() - size_);
    std::fill_n(text_.begin() + static_cast<std::ptrdiff_t>(size_), piece, c);
    size_ += piece;
    count -= piece;
  }
}

void ScreenText::write() {
  if (size_ == 0) return;
  write_console(std::string_view(text_.data(), size_));
  size_ = 0;
}

void write_at(int row, int column, std::string_view text) {
  set_cursor(row, column);
  write_console(text);
}

std::uint16_t read_key() { return platform::bios().read_key(); }

void show_error_line(std::string_view format, const FormatArg& first, const FormatArg& second) {
  screen_state().error_line_shown = true;
  write_console(escape::save_cursor);
  set_cursor(error_line_row, 0);
  std::string text(escape::erase_to_end_of_line);
  text.append(escape::inverse_on);
  text.append(format_list(format, {first, second}));
  text.append(escape::attributes_off);
  text.append(escape::restore_cursor);
  write_console(text);
}

void clear_error_line() {
  if (!screen_state().error_line_shown) return;
  write_console(escape::save_cursor);
  set_cursor(error_line_row, 0);
  write_console(std::string(escape::erase_to_end_of_line) + std::string(escape::restore_cursor));
  screen_state().error_line_shown = false;
}

void show_status(std::string_view text) {
  set_cursor(status_row, status_column);
  write_console(text);
}

std::string centred_label(std::string_view text) {
  text = text.substr(0, std::min(text.size(), key_label_width));
  // An odd spare column goes to the left: "RAM" gets (9 - 3) / 2 = 3 blanks before it and 2 after
  // it.
  std::string label((key_label_width + 1 - text.size()) / 2, ' ');
  label.append(text);
  label.resize(key_label_width, ' ');
  return label;
}

// `key` must be 1 to 8, as it indexes the column table and is printed as one digit.
void draw_key_label(int key, std::string_view top, std::string_view bottom) {
  int column = key_label_columns[static_cast<std::size_t>(key - 1)];
  auto line = [](char lead, std::string_view text) {
    std::string out(1, lead);
    out.append(escape::inverse_on);
    out.append(centred_label(text));
    out.append(escape::attributes_off);
    return out;
  };
  set_cursor(key_label_row, column);
  write_console(line(static_cast<char>('0' + key), top));
  set_cursor(key_label_row + 1, column);
  write_console(line(' ', bottom));
}

void clear_key_labels() {
  write_console(escape::save_cursor);
  set_cursor(key_label_row, 0);
  write_console(escape::erase_to_end_of_line);
  set_cursor(key_label_row + 1, 0);
  write_console(escape::erase_to_end_of_line);
  write_console(escape::restore_cursor);
}

void blank_key_labels() {
  for (int key = 1; key <= 8; ++key) draw_key_label(key, "", "");
}

void show_fatal_message(std::optional<std::string_view> message) {
  bool screen = screen_state().screen_active;
  if (screen) {
    clear_key_labels();
    set_cursor(error_line_row, 0);
    write_console(escape::erase_to_end_of_line);
  }
  if (message) write_console(*message);
  if (screen) {
    set_cursor(key_label_row, 0);
    // The main screen runs with line wrap off, so it is turned on again before the program ends.
    write_console(escape::line_wrap_on);
    set_cursor(key_label_row, 0);
    write_console(escape::erase_to_end_of_line);
  }
}

void finish_screen() {
  if (!screen_state().screen_active) return;
  set_cursor(key_label_row + 1, 0);
  write_console(escape::line_wrap_on);
  set_cursor(key_label_row + 1, 0);
  write_console(escape::erase_to_end_of_line);
  // The cursor is left on row 23, where the next console output will start.
  set_cursor(key_label_row, 0);
}

}  // namespace orvel
