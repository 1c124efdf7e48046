// converter/basic/program_reader.h - reads the tokenized program file in 128-byte
// blocks: the header, the line records and the variable records.
//
// Only the bytes that a read really delivered are data; a file that ends before
// its end markers ends the compilation with read_failed, whatever the size of its
// last block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace orvel::basic {

inline constexpr std::size_t block_size = 128;
// A line record or a stored variable record is at most 255 bytes.
inline constexpr std::size_t record_buffer_size = 256;

using RecordBuffer = std::array<std::uint8_t, record_buffer_size>;

class ProgramReader {
 public:
  // False when the file cannot be opened.
  bool open(std::string_view dos_name);
  void close();
  bool is_open() const { return open_; }

  // Reads the ten header words; the variable table budget becomes word 0 - word 1.
  // Ends the compilation with bad_checksum when word 9 is not the sum of words 0-8.
  void read_header();
  void skip_header();

  // Reads one line record into `buffer`; returns its length L, 0 at the end of the
  // line area.
  std::size_t read_line_record(RecordBuffer& buffer);

  // Reads one variable record into `buffer` (type byte, four bytes, the name);
  // returns the number of bytes it took from the file, 0 at the end of the table.
  // A name too long for the buffer is stored cut; `stored` tells how much is there.
  std::size_t read_variable_record(RecordBuffer& buffer, std::size_t& stored);

 private:
  std::uint8_t next_byte();

  platform::Handle handle_ = 0;
  bool open_ = false;
  std::array<std::uint8_t, block_size> block_{};
  std::size_t fill_ = 0;
  std::size_t position_ = 0;
  int pushed_back_ = -1;
  std::uint16_t budget_ = 0;
};

}  // namespace orvel::basic
