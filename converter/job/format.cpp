/*
 * Expands a format in one left-to-right pass: plain runs are copied whole, and each conversion
 * takes the next argument, turns it into text and cuts or fills that text to its width. Converted
 * numbers live in a small local buffer and text arguments stay views of the caller's characters,
 * so both are appended to the result before the next conversion begins. The writers and the
 * blank-padding for name columns are separate from that pass.
 */
#include "converter/job/format.h"

#include <algorithm>

namespace orvel {
namespace {

// Room for the digits of any 64-bit value in base 8 and a sign.
using ConvertedNumber = char[24];

// The digits of `value` in `base`, written backwards from the end of `room`.
std::string_view digits(unsigned long long value, unsigned base, ConvertedNumber& room, bool negative = false) {
  static constexpr char symbols[] = "0123456789ABCDEF";
  char* const end = room + sizeof room;
  char* first = end;
  // The body runs once even for 0, which therefore gives "0" and not an empty text.
  do {
    *--first = symbols[value % base];
    value /= base;
  } while (value != 0);
  if (negative) *--first = '-';
  return {first, static_cast<std::size_t>(end - first)};
}

// Only negative values are reduced to 16 bits: -1 becomes 65535, while 70000 stays 70000.
unsigned long long as_unsigned(long long value) {
  if (value < 0) return static_cast<unsigned long long>(value) & 0xFFFFu;
  return static_cast<unsigned long long>(value);
}

// The text of one conversion; numbers are built in `room`.
std::string_view convert(char conversion, const FormatArg& arg, ConvertedNumber& room) {
  switch (conversion) {
    case 'd': {
      long long value = arg.number();
      // The magnitude is computed in unsigned arithmetic because the lowest long long has no
      // positive counterpart and negating it would overflow.
      return value < 0 ? digits(0ull - static_cast<unsigned long long>(value), 10, room, true)
                       : digits(static_cast<unsigned long long>(value), 10, room);
    }
    case 'u': return digits(as_unsigned(arg.number()), 10, room);
    case 'o': return digits(as_unsigned(arg.number()), 8, room);
    case 'x': {
      unsigned long long value = static_cast<unsigned long long>(arg.number()) & 0xFFFFu;
      // With a width the empty text is filled up like any other, so "%04x" of 0 still gives
      // "0000".
      return value == 0 ? std::string_view{} : digits(value, 16, room);
    }
    case 'c':
      room[0] = static_cast<char>(arg.number());
      return {room, 1};
    default: return arg.text();
  }
}

bool is_conversion(char c) {
  return c == 'd' || c == 'u' || c == 'x' || c == 'o' || c == 'c' || c == 's';
}

}  // namespace

std::string format_list(std::string_view format, std::initializer_list<FormatArg> args) {
  static const FormatArg missing{0};
  const FormatArg* next = args.begin();
  std::string out;
  out.reserve(format.size() + 16);
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '\n') {
      out.append("\r\n");
      continue;
    }
    if (c != '%') {
      // The plain text up to the next conversion or line feed, in one piece.
      const std::size_t run_end = std::min(format.find_first_of("%\n", i), format.size());
      out.append(format.substr(i, run_end - i));
      // The loop's ++i then lands on run_end. The run holds at least one character, so i never
      // moves back.
      i = run_end - 1;
      continue;
    }
    // A format that ends after "%", or inside the width below, writes nothing for that conversion.
    if (++i >= format.size()) break;
    char fill = ' ';
    bool keep_last = false;
    if (format[i] == '0') fill = '0', ++i;
    else if (format[i] == '-') keep_last = true, ++i;
    std::size_t width = 0;
    // Limiting the width at every digit keeps a long row of digits from overflowing it.
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      width = std::min(width * 10 + std::size_t(format[i++] - '0'), max_field_width);
    if (i >= format.size()) break;
    char conversion = format[i];
    // No argument is consumed here and a width is dropped: "%5%" gives "%".
    if (!is_conversion(conversion)) {
      if (conversion == '\n') out.append("\r\n");
      else out.push_back(conversion);
      continue;
    }
    const FormatArg& arg = next != args.end() ? *next++ : missing;
    ConvertedNumber room;
    std::string_view text = convert(conversion, arg, room);
    // "%3s" of "ABCDE" gives "ABC", "%-3s" gives "CDE"; numbers are cut the same way.
    if (width > 0 && text.size() > width)
      text = keep_last ? text.substr(text.size() - width) : text.substr(0, width);
    if (text.size() < width) out.append(width - text.size(), fill);
    out.append(text);
  }
  return out;
}

bool HandleWriter::write(std::string_view bytes) { return platform::dos().write(handle_, bytes); }

Writer& console() {
  static HandleWriter standard_output(platform::stdout_handle);
  return standard_output;
}

std::string left_aligned(std::string_view text, std::size_t width) {
  std::string out;
  append_left_aligned(out, text, width);
  return out;
}

void append_left_aligned(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace orvel
