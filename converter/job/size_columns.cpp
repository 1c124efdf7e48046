/*
 * Builds the size columns by moving a write pointer through the fixed text array of the result,
 * whose length is taken from the final pointer. Nothing checks the room: the longest row, a data
 * file's, takes 16 + 14 = 30 characters and fills the array exactly, so a wider column needs a
 * larger array.
 */
#include "converter/job/size_columns.h"

#include <cstring>

namespace orvel {
namespace {

// `digits` capital hexadecimal digits of `value`, zeros in front.
char* put_hex(char* out, unsigned value, int digits) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = hex[value >> shift & 0xF];
  return out;
}

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

SizeColumns size_columns(const ComponentEntry& entry) {
  SizeColumns columns;
  char* out = put_hex(columns.text, entry.actual_size >> 16 & 0xFF, 2);
  out = put_hex(out, entry.actual_size & 0xFFFF, 4);
  out = put_text(out, "h    ");
  out = put_hex(out, entry.allocated_paras, 4);
  *out++ = 'h';
  if (entry.file_type == file_type_data) {
    out = put_text(out, "         ");
    out = put_hex(out, entry.increment_paras, 4);
    *out++ = 'h';
  }
  columns.size = static_cast<std::size_t>(out - columns.text);
  return columns;
}

}  // namespace orvel
