// converter/basic/block_writer.h - an output file written in 128-byte blocks.
//
// A full block goes out with one DOS write; a write that fails or stores less ends
// the compilation with the writer's own result code. The text helpers write a line
// feed as CR LF, as every text file of the kit ends its lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/basic/compile.h"
#include "converter/basic/program_reader.h"
#include "platform/dos.h"

namespace orvel::basic {

class BlockWriter {
 public:
  explicit BlockWriter(CompileResult failure) : failure_(failure) {}

  bool create(std::string_view dos_name);
  bool is_open() const { return open_; }
  // Writes out the block in use and closes the file; false when that fails. Never
  // ends the compilation, so the exit routine may call it.
  bool close();
  // Closes without writing what is still buffered (after a failed write).
  void abandon();

  void put(std::uint8_t byte) {
    if (used_ == block_.size()) write_block();
    block_[used_++] = byte;
  }
  void put(const std::uint8_t* bytes, std::size_t count);
  void put16(std::uint16_t word) {
    put(static_cast<std::uint8_t>(word));
    put(static_cast<std::uint8_t>(word >> 8));
  }

  void text(std::string_view text);
  void decimal(long value);
  void hex(unsigned value, int digits);
  void spaces(int count);

 private:
  void write_block();

  CompileResult failure_;
  platform::Handle handle_ = 0;
  bool open_ = false;
  bool failed_ = false;
  std::array<std::uint8_t, block_size> block_{};
  std::size_t used_ = 0;
};

}  // namespace orvel::basic
