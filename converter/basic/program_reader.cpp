/*
 * Hands out the bytes of a tokenized program from one buffered block that is refilled when it runs
 * empty. Header, line records and variable records share one read position, so they must be taken
 * in file order. read_header also sets the byte budget by which read_variable_record later
 * recognises the table's end; skip_header leaves that budget as it was.
 */
#include "converter/basic/program_reader.h"

#include <algorithm>
#include <cstring>

#include "converter/basic/compilation_end.h"
#include "converter/basic/little_endian.h"
#include "formats/basic_program_files.h"

namespace orvel::basic {

bool ProgramReader::open(std::string_view dos_name) {
  auto handle = platform::dos().open(dos_name, platform::Access::read);
  if (!handle) return false;
  handle_ = *handle;
  open_ = true;
  fill_ = position_ = 0;
  pushed_back_ = -1;
  return true;
}

void ProgramReader::close() {
  if (!open_) return;
  platform::dos().close(handle_);
  open_ = false;
}

std::uint8_t ProgramReader::next_byte() {
  if (position_ == fill_) {
    auto got = platform::dos().read(handle_, block_.data(), block_.size());
    if (!got || *got == 0) end_compilation(CompileResult::read_failed);
    fill_ = *got;
    position_ = 0;
  }
  return block_[position_++];
}

void ProgramReader::read_header() {
  std::uint8_t bytes[tokenized::header_size];
  for (auto& byte : bytes) byte = next_byte();
  auto word = [&bytes](std::size_t index) { return get16(bytes + 2 * index); };
  std::uint16_t sum = 0;
  for (std::size_t index = 0; index < tokenized::checksum_word; ++index)
    sum = static_cast<std::uint16_t>(sum + word(index));
  budget_ = static_cast<std::uint16_t>(word(tokenized::table_end_word) - word(tokenized::table_start_word));
  if (sum != word(tokenized::checksum_word)) end_compilation(CompileResult::bad_checksum);
}

void ProgramReader::skip_header() {
  for (std::size_t i = 0; i < tokenized::header_size; ++i) next_byte();
}

std::size_t ProgramReader::read_line_record(RecordBuffer& buffer) {
  std::size_t length = buffer[0] = next_byte();
  // The length byte counts itself: a length of 5 leaves four bytes to fetch, 0 or 1 none.
  for (std::size_t done = 1; done < length;) {
    if (position_ == fill_) {
      buffer[done++] = next_byte();
      continue;
    }
    std::size_t piece = std::min(length - done, fill_ - position_);
    std::memcpy(&buffer[done], &block_[position_], piece);
    position_ += piece;
    done += piece;
  }
  return length;
}

std::size_t ProgramReader::read_variable_record(RecordBuffer& buffer, std::size_t& stored) {
  std::uint8_t first = pushed_back_ >= 0 ? static_cast<std::uint8_t>(pushed_back_) : next_byte();
  pushed_back_ = -1;
  // A type byte may itself be 0, so 0 ends the table only once the budget is used up: a budget of
  // 7 less a 6-byte record (one-letter name) leaves 1.
  if (first == 0 && budget_ <= 1) return 0;
  buffer[tokenized::variable_type] = first;
  for (std::size_t i = 1; i < tokenized::variable_name; ++i) buffer[i] = next_byte();
  std::size_t taken = tokenized::variable_name;
  stored = tokenized::variable_name;
  for (;;) {
    std::uint8_t byte = next_byte();
    // A byte low enough to be a type ends the name; it belongs to the next record, so it is kept
    // for the next call and not counted here.
    if (byte <= tokenized::last_variable_type) {
      pushed_back_ = byte;
      break;
    }
    if (stored < buffer.size()) buffer[stored++] = byte;
    ++taken;
  }
  budget_ = static_cast<std::uint16_t>(budget_ - taken);
  return taken;
}

}  // namespace orvel::basic
