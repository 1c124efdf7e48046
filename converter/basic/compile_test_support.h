// converter/basic/compile_test_support.h - compiles listings in a scratch folder for
// the compiler's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/basic/compile.h"

namespace orvel::basic::test_support {

std::vector<std::uint8_t> bytes_from_hex(std::string_view hex);
std::string hex_of(const std::uint8_t* bytes, std::size_t count);

struct Outcome {
  CompileResult code;
  bool has_program = false;  // PROG.BHT exists
  bool has_map = false;      // PROG.%%B exists
  std::vector<std::uint8_t> program;
  std::string map;

  // The compiled line records in hex ("09 0A 00 39 ..."), in file order.
  std::vector<std::string> lines() const;
  // The map's lines after "BASIC file: ..." and the empty line, CR LF removed.
  std::vector<std::string> map_lines() const;
  // The messages of the error list, without its heading and total.
  std::vector<std::string> errors() const;
  std::uint16_t word(std::size_t offset) const;
};

// Files of the current folder (tests work in a platform::ScratchFolder).
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& name);

// Builds `listing` into PROG.BAS and compiles it under `handheld_name`.
Outcome compile_listing(std::string_view listing, std::string_view handheld_name = "PROG");
// Compiles the given file bytes written as PROG.BAS.
Outcome compile_bytes(const std::vector<std::uint8_t>& file, std::string_view handheld_name = "PROG");
// Builds a listing into file bytes (fails the test on a listing error).
std::vector<std::uint8_t> build(std::string_view listing);
// Builds `listing` with the raw line records `hex` put before its first line.
std::vector<std::uint8_t> build_with_records(std::string_view listing, std::string_view hex);

}  // namespace orvel::basic::test_support
