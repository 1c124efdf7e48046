// converter/job/format.h - the converter's one formatting routine and its writers.
//
//   format_text(format, args...)   the formatted text
//   print(writer, format, args...) formats and writes in one write; false if it failed
//   Writer                         where text goes: HandleWriter (a DOS handle: the
//                                  console, a listing file, a command file) or
//                                  StringWriter (tests, texts built in memory)
//   console()                      the writer for the standard output handle
//   left_aligned(text, width)      text followed by blanks up to width, for the
//                                  name columns (widths in a format fill on the left);
//                                  append_left_aligned(out, text, width) appends it
//
// Conversions: %d signed decimal, %u unsigned decimal, %x hexadecimal of the low 16
// bits in capitals without leading zeros (0 gives an empty text), %o octal, %c one
// character, %s text; any other character after "%" is written as it is ("%%" is
// "%"). A width may follow the "%", optionally after a "0" (fill with zeros) or a
// "-". Fill always goes on the left; a longer text is cut to the width, keeping its
// first characters, or its last ones after "-". Each line feed in the format itself
// is written as CR LF; line feeds inside %s arguments are written unchanged.
// Missing arguments format as 0 or the empty text. Negative numbers given to %u and
// %o are taken as 16-bit values, as the DOS converter's int was; widths stop at
// max_field_width.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "converter/job/fixed_text.h"
#include "platform/dos.h"

namespace orvel {

// Widths beyond the DOS converter's int are taken as this.
inline constexpr std::size_t max_field_width = 32767;

class FormatArg {
 public:
  template <std::integral T>
  FormatArg(T value) : number_(static_cast<long long>(value)) {}
  FormatArg(const char* text) : text_(text ? text : ""), is_text_(true) {}
  FormatArg(std::string_view text) : text_(text), is_text_(true) {}
  FormatArg(const std::string& text) : text_(text), is_text_(true) {}
  template <std::size_t N>
  FormatArg(const FixedText<N>& text) : text_(text.view()), is_text_(true) {}

  long long number() const { return is_text_ ? 0 : number_; }
  std::string_view text() const { return is_text_ ? text_ : std::string_view{}; }

 private:
  long long number_ = 0;
  std::string_view text_;
  bool is_text_ = false;
};

std::string format_list(std::string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string format_text(std::string_view format, const Args&... args) {
  return format_list(format, {FormatArg(args)...});
}

class Writer {
 public:
  virtual ~Writer() = default;
  // True when every byte was written.
  virtual bool write(std::string_view bytes) = 0;
};

class HandleWriter : public Writer {
 public:
  explicit HandleWriter(platform::Handle handle) : handle_(handle) {}
  bool write(std::string_view bytes) override;
  platform::Handle handle() const { return handle_; }

 private:
  platform::Handle handle_;
};

class StringWriter : public Writer {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

Writer& console();

// A longer text is kept whole.
std::string left_aligned(std::string_view text, std::size_t width);
// The same, appended to `out`.
void append_left_aligned(std::string& out, std::string_view text, std::size_t width);

template <typename... Args>
bool print(Writer& writer, std::string_view format, const Args&... args) {
  return writer.write(format_list(format, {FormatArg(args)...}));
}

}  // namespace orvel
