#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace platform {
namespace {

struct Spelling {
  std::string_view dos, host;
};

// The DOS console sequences a host terminal spells otherwise. The ANSI driver's
// clear screen also homes the cursor; a host terminal's leaves it where it was.
constexpr std::string_view host_wrap_off = "\x1b[?7l", host_wrap_on = "\x1b[?7h";
constexpr std::array<Spelling, 3> host_spellings{{
    {"\x1b[=7l", host_wrap_off},
    {"\x1b[=7h", host_wrap_on},
    {"\x1b[2J", "\x1b[2J\x1b[H"},
}};

// Whether the console text passed on last turned line wrap off.
volatile sig_atomic_t line_wrap_off = 0;

}  // namespace

void append_console_text(std::string& out, std::string_view text) {
  // Every sequence spelled otherwise holds a '=' or a 'J': text with neither, most of
  // what the screen writes, passes at once.
  if (text.find('=') == std::string_view::npos && text.find('J') == std::string_view::npos) {
    out.append(text);
    return;
  }
  std::size_t pos = 0;
  for (std::size_t hit = text.find('\x1b'); hit != std::string_view::npos; hit = text.find('\x1b', hit + 1)) {
    // Every sequence spelled otherwise starts ESC [ = or ESC [ 2; cursor moves
    // and attributes, most of the screen's sequences, are passed on at once.
    if (text.size() - hit < 3 || text[hit + 1] != '[' || (text[hit + 2] != '=' && text[hit + 2] != '2')) continue;
    for (const Spelling& spelling : host_spellings) {
      if (text.substr(hit, spelling.dos.size()) != spelling.dos) continue;
      out.append(text.substr(pos, hit - pos));
      out.append(spelling.host);
      if (spelling.host == host_wrap_off) line_wrap_off = 1;
      if (spelling.host == host_wrap_on) line_wrap_off = 0;
      pos = hit + spelling.dos.size();
      break;
    }
  }
  out.append(text.substr(pos));
}

std::string translate_console_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_console_text(out, text);
  return out;
}

void restore_line_wrap_now() {
  if (line_wrap_off) (void)!::write(STDOUT_FILENO, host_wrap_on.data(), host_wrap_on.size());
}

namespace {

// A row or column number: on a screen of 80 by 25 it has one or two digits.
char* put_position(char* out, char* end, long long value) {
  if (value < 1 || value > 99) return std::to_chars(out, end, value).ptr;
  if (value >= 10) *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

CursorMove cursor_move_sequence(int row, int column) {
  CursorMove move;
  char* out = move.text;
  char* const end = move.text + sizeof move.text;
  *out++ = '\x1b';
  *out++ = '[';
  out = put_position(out, end, static_cast<long long>(row) + 1);
  *out++ = ';';
  out = put_position(out, end, static_cast<long long>(column) + 1);
  *out++ = 'H';
  move.size = static_cast<std::size_t>(out - move.text);
  return move;
}

}  // namespace platform
