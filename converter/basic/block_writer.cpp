/*
 * Collects output bytes in one block and hands it to DOS when the next byte finds it full, so a
 * block filled exactly waits for close(). The text helpers all go through put(). A write that
 * fails on the way throws out of the writer, whereas close() only returns false.
 */
#include "converter/basic/block_writer.h"

#include <algorithm>
#include <cstring>

#include "converter/basic/compilation_end.h"

namespace orvel::basic {

bool BlockWriter::create(std::string_view dos_name) {
  auto handle = platform::dos().create(dos_name);
  if (!handle) return false;
  handle_ = *handle;
  open_ = true;
  failed_ = false;
  used_ = 0;
  return true;
}

void BlockWriter::write_block() {
  if (!platform::dos().write(handle_, block_.data(), used_)) {
    // The exception leaves the full block in place; failed_ keeps a later close() from writing it
    // again.
    failed_ = true;
    end_compilation(failure_);
  }
  used_ = 0;
}

bool BlockWriter::close() {
  if (!open_) return true;
  // Cleared first, so a second close(), as finish() makes after sequence(), returns true without
  // touching the handle.
  open_ = false;
  bool ok = !failed_ && (used_ == 0 || platform::dos().write(handle_, block_.data(), used_));
  used_ = 0;
  return platform::dos().close(handle_) && ok;
}

void BlockWriter::abandon() {
  if (!open_) return;
  open_ = false;
  used_ = 0;
  platform::dos().close(handle_);
}

void BlockWriter::put(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (used_ == block_.size()) write_block();
    std::size_t piece = std::min(count, block_.size() - used_);
    std::memcpy(&block_[used_], bytes, piece);
    used_ += piece;
    bytes += piece;
    count -= piece;
  }
}

void BlockWriter::text(std::string_view text) {
  for (char c : text) {
    if (c == '\n') put('\r');
    put(static_cast<std::uint8_t>(c));
  }
}

void BlockWriter::decimal(long value) {
  char digits[24];
  int count = 0;
  // Negating in unsigned arithmetic also covers the smallest long, whose magnitude does not fit a
  // long.
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) put('-');
  while (count > 0) put(static_cast<std::uint8_t>(digits[--count]));
}

void BlockWriter::hex(unsigned value, int digits) {
  // Highest digit first: hex(0x56, 4) shifts by 12, 8, 4 and 0 and gives 0056.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    put(static_cast<std::uint8_t>("0123456789ABCDEF"[(value >> shift) & 0xF]));
}

void BlockWriter::spaces(int count) {
  for (int i = 0; i < count; ++i) put(' ');
}

}  // namespace orvel::basic
