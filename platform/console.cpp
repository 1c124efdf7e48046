#include "platform/console.h"

#include <array>

namespace platform {
namespace {

struct Spelling {
  std::string_view dos, host;
};

// The DOS console sequences a host terminal spells otherwise. The ANSI driver's
// clear screen also homes the cursor; a host terminal's leaves it where it was.
constexpr std::array<Spelling, 3> host_spellings{{
    {"\x1b[=7l", "\x1b[?7l"},
    {"\x1b[=7h", "\x1b[?7h"},
    {"\x1b[2J", "\x1b[2J\x1b[H"},
}};

}  // namespace

std::string translate_console_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit = text.find('\x1b'); hit != std::string_view::npos; hit = text.find('\x1b', hit + 1)) {
    for (const Spelling& spelling : host_spellings) {
      if (text.substr(hit, spelling.dos.size()) != spelling.dos) continue;
      out.append(text.substr(pos, hit - pos));
      out.append(spelling.host);
      pos = hit + spelling.dos.size();
      break;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string cursor_move_sequence(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace platform
