#include "platform/console.h"

namespace platform {

std::string translate_console_text(std::string_view text) {
  static constexpr std::string_view dos_wrap = "\x1b[=7";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(dos_wrap, pos);
    if (hit == std::string_view::npos || hit + dos_wrap.size() >= text.size()) break;
    char final_char = text[hit + dos_wrap.size()];
    std::size_t after = hit + dos_wrap.size() + 1;
    out.append(text.substr(pos, hit - pos));
    if (final_char == 'l' || final_char == 'h') {
      out.append("\x1b[?7");
      out.push_back(final_char);
    } else {
      out.append(text.substr(hit, after - hit));
    }
    pos = after;
  }
  out.append(text.substr(pos));
  return out;
}

std::string cursor_move_sequence(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace platform
