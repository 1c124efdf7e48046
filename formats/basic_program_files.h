// formats/basic_program_files.h - the byte layouts of the two program files: the
// tokenized program (NAME.BAS) that the compiler reads and bastok builds, and the
// compiled program (NAME.BHT) that the compiler writes and bastok dumps. Both hold
// line records of one shape: length byte, line number, elements, ending 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::basic {

// Element codes of the line records.
namespace code {
inline constexpr std::uint8_t end_of_line = 0x00;
inline constexpr std::uint8_t function = 0x01;
inline constexpr std::uint8_t integer = 0x02;
inline constexpr std::uint8_t numeric_text = 0x03;
inline constexpr std::uint8_t string = 0x04;
inline constexpr std::uint8_t variable = 0x05;
inline constexpr std::uint8_t parameter = 0x06;
inline constexpr std::uint8_t function_name = 0x07;
inline constexpr std::uint8_t text = 0x08;
inline constexpr std::uint8_t line_reference = 0x09;
inline constexpr std::uint8_t next_data_reference = 0x0A;
inline constexpr std::uint8_t annotation = 0x0B;
inline constexpr std::uint8_t data_text = 0x0C;
inline constexpr std::uint8_t undefined_line = 0x10;
inline constexpr std::uint8_t open_paren = 0x18;
inline constexpr std::uint8_t close_paren = 0x19;
inline constexpr std::uint8_t equals = 0x1F;
inline constexpr std::uint8_t comma = 0x25;
inline constexpr std::uint8_t separator = 0x27;
inline constexpr std::uint8_t channel_prefix = 0x28;
inline constexpr std::uint8_t last_operator = 0x2F;
inline constexpr std::uint8_t first_keyword = 0x30;
inline constexpr std::uint8_t last_keyword = 0x7F;
inline constexpr std::uint8_t first_layout = 0x80;
inline constexpr std::uint8_t illegal = 0xFF;  // compiled in place of an illegal token
}  // namespace code

inline bool is_keyword(std::uint8_t c) { return c >= code::first_keyword && c <= code::last_keyword; }

// The elements of three bytes in either file: the code and a 16-bit operand. The
// tokenized file has one more, code::undefined_line, which never reaches the
// compiled one.
inline bool has_word_operand(std::uint8_t c) {
  return c == code::integer || c == code::variable || c == code::parameter || c == code::function_name ||
         c == code::line_reference || c == code::next_data_reference;
}

// A line record of either file.
namespace program_line {
inline constexpr std::size_t length = 0;
inline constexpr std::size_t number = 1;
inline constexpr std::size_t elements = 3;
}  // namespace program_line

// The tokenized program file: a header of ten words, the line area ended by a 0,
// the variable table ended by a 0.
namespace tokenized {
inline constexpr std::size_t header_words = 10;
inline constexpr std::size_t header_size = 2 * header_words;
// Word 0 - word 1 is the length of the variable table.
inline constexpr std::size_t table_end_word = 0;
inline constexpr std::size_t table_start_word = 1;
inline constexpr std::size_t checksum_word = 9;  // the sum of words 0-8
// A variable record: its type byte, four more bytes, its name (up to the next
// byte of 0x1F or less).
inline constexpr std::size_t variable_type = 0;
inline constexpr std::size_t variable_name = 5;
inline constexpr std::uint8_t last_variable_type = 0x1F;
}  // namespace tokenized

// The compiled program file: this header, the compiled lines ended by a 0, the
// variable descriptor table.
namespace compiled {
inline constexpr std::size_t program_size = 0;
inline constexpr std::size_t signature = 2;  // "BP"
inline constexpr std::size_t space_paragraphs = 4;
inline constexpr std::size_t descriptor_table = 6;
inline constexpr std::size_t data_chain = 8;
inline constexpr std::size_t option_base = 10;
inline constexpr std::size_t program_name = 12;
inline constexpr std::size_t program_name_length = 4;
inline constexpr std::uint16_t header_size = 16;
}  // namespace compiled

// A variable descriptor of the compiled program file.
namespace descriptor {
inline constexpr std::size_t size = 5;
inline constexpr std::size_t flags = 0;
inline constexpr std::size_t element_size = 1;
inline constexpr std::size_t paragraph = 2;
inline constexpr std::size_t offset = 4;
}  // namespace descriptor

namespace variable_flag {
inline constexpr unsigned parameter = 0x01;
inline constexpr unsigned integer = 0x02;
inline constexpr unsigned string = 0x04;
inline constexpr unsigned array = 0x08;
}  // namespace variable_flag

}  // namespace orvel::basic
