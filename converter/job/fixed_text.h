// converter/job/fixed_text.h - a NUL-terminated text field of fixed width.
//
// FixedText<N> holds at most N characters in N + 1 bytes, exactly like the
// character fields of the job records. assign() cuts at N characters and fills the
// rest of the field with NULs, so a field's bytes depend only on its text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace orvel {

template <std::size_t N>
struct FixedText {
  char bytes[N + 1] = {};

  static constexpr std::size_t capacity = N;

  std::string_view view() const { return std::string_view(bytes, ::strnlen(bytes, N)); }
  operator std::string_view() const { return view(); }
  const char* c_str() const { return bytes; }
  std::size_t size() const { return view().size(); }
  bool empty() const { return bytes[0] == '\0'; }
  void clear() { std::memset(bytes, 0, sizeof bytes); }
  void assign(std::string_view text) {
    clear();
    std::memcpy(bytes, text.data(), text.size() < N ? text.size() : N);
  }
  FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
};

}  // namespace orvel
