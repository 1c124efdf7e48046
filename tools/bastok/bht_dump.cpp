/*
 * Turns the bytes of a compiled program into text, and separately tells whether they have the form
 * of one. The form check looks at the length, the signature and the stored size, while the dump
 * needs only a whole header and limits its later reads to the bytes present. The dump goes from
 * the header's fields to the line records, each decoded element by element, and then to the
 * descriptors. The header's table address both ends the line records and starts the descriptors,
 * so a wrong address changes both parts.
 */
#include "tools/bastok/bht_dump.h"

#include <cstdio>
#include <string>

#include "formats/basic_program_files.h"

namespace bastok {
namespace {

using namespace orvel::basic;

// Low byte first: 2E 00 reads as 002Eh. A word that is not wholly inside the file reads as 0,
// which lets callers pass positions taken from a damaged file. Testing at + 1 against the size
// also holds for an empty file, where size - 1 would wrap around.
unsigned word(const std::vector<std::uint8_t>& f, std::size_t at) {
  return at + 1 < f.size() ? static_cast<unsigned>(f[at] | (f[at + 1] << 8)) : 0;
}

// `digits` is a minimum, not a limit: a larger value is printed in full, and the eight digits of a
// 32-bit value still fit in the buffer.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The caller must keep `to` within the file, as nothing is checked here. A quote is doubled, and a
// byte outside printable ASCII becomes \x and two digits, so 0D shows as \x0D and cannot break the
// dump's line.
std::string quoted(const std::vector<std::uint8_t>& f, std::size_t from, std::size_t to) {
  std::string text = "\"";
  for (std::size_t i = from; i < to; ++i) {
    std::uint8_t c = f[i];
    if (c == '"')
      text += "\"\"";
    else if (c >= 0x20 && c < 0x7F)
      text += static_cast<char>(c);
    else
      text += "\\x" + hex(c, 2);
  }
  return text + "\"";
}

// One compiled line's elements, from `pos` to its ending 0 at `end`.
std::string elements(const std::vector<std::uint8_t>& f, std::size_t pos, std::size_t end) {
  std::string out;
  while (pos < end) {
    std::uint8_t c = f[pos];
    std::string element;
    std::size_t length = 1;
    // The tests go down from the highest codes, and each relies on the ones before it having taken
    // everything above. In another order a layout code would pass for a keyword.
    if (c >= code::first_layout) {
      element = c == code::illegal ? "illegal" : "fn:" + hex(c, 2);
    } else if (c >= code::first_keyword) {
      element = "key:" + hex(c, 2);
    } else if (c >= code::open_paren) {
      switch (c) {
        case code::open_paren:
          element = "(";
          break;
        case code::close_paren:
          element = ")";
          break;
        case code::equals:
          element = "=";
          break;
        case code::comma:
          element = ",";
          break;
        case code::separator:
          element = ":";
          break;
        default:
          element = "op:" + hex(c, 2);
      }
    } else if (has_word_operand(c)) {
      length = 3;
      // The operand may lie past `end` in a cut line; word() then still reads inside the file or
      // gives 0, and the step of 3 ends the loop.
      unsigned operand = word(f, pos + 1);
      switch (c) {
        case code::integer:
          // Operands are unsigned here, so FF FF shows as 65535.
          element = "int:" + std::to_string(operand);
          break;
        case code::variable:
          element = "var:@" + hex(operand, 4);
          break;
        case code::parameter:
          element = "par:@" + hex(operand, 4);
          break;
        case code::function_name:
          element = "fname:@" + hex(operand, 4);
          break;
        case code::line_reference: {
          // The operand is a distance from its own end, and the mask makes large values count
          // backwards. With the element at 24h and the operand FFE9h, 27h + FFE9h = 10010h, cut to
          // 0010h.
          unsigned target = (pos + 3 + operand) & 0xFFFF;
          element = "ref:" + hex(target, 4) + "h";
          break;
        }
        default:
          element = "dataref:" + hex(operand, 4) + "h";
      }
    } else {
      // The text runs to its 0, or to `end` if there is none. For 0C 31 00 the 0 is at pos + 2 and
      // the length is 3. The length is at least 2, so the loop moves on even for an empty text.
      std::size_t zero = pos + 1;
      while (zero < end && f[zero] != 0) ++zero;
      length = zero + 1 - pos;
      const char* kind = c == code::numeric_text ? "num:"
                         : c == code::string     ? "str:"
                         : c == code::text       ? "text:"
                         : c == code::data_text  ? "data:"
                                                 : nullptr;
      element = kind ? kind + quoted(f, pos + 1, zero) : "raw:" + hex(c, 2);
    }
    out += " " + element;
    pos += length;
  }
  return out;
}

}  // namespace

// The length comes first because the later checks index into the header. The stored size is a
// 16-bit word, so a file above 65535 bytes can never match it. The result is worded to follow a
// colon in the caller's message.
std::string not_a_compiled_program(const std::vector<std::uint8_t>& f) {
  if (f.size() < compiled::header_size)
    return "it has " + std::to_string(f.size()) + " bytes, fewer than a header's " +
           std::to_string(compiled::header_size);
  if (f[compiled::signature] != 'B' || f[compiled::signature + 1] != 'P') return "it has no signature \"BP\"";
  if (word(f, compiled::program_size) != f.size())
    return "its header gives " + std::to_string(word(f, compiled::program_size)) + " bytes, the file has " +
           std::to_string(f.size());
  return "";
}

std::string dump_compiled_program(const std::vector<std::uint8_t>& f) {
  std::string out;
  if (f.size() < compiled::header_size)
    return "not a compiled program file: " + std::to_string(f.size()) + " bytes\n";
  unsigned size = word(f, compiled::program_size), table = word(f, compiled::descriptor_table);
  std::string name;
  for (std::size_t i = compiled::program_name;
       i < compiled::program_name + compiled::program_name_length && f[i] != 0; ++i)
    name += static_cast<char>(f[i]);
  out += "program size      " + hex(size, 4) + "h" +
         (size == f.size() ? "" : "  (file has " + std::to_string(f.size()) + " bytes)") + "\n";
  out += "signature         " + std::string(1, static_cast<char>(f[compiled::signature])) +
         static_cast<char>(f[compiled::signature + 1]) + "\n";
  out += "variable space    " + hex(word(f, compiled::space_paragraphs), 4) + "h paragraphs\n";
  out += "descriptor table  " + hex(table, 4) + "h\n";
  out += "data chain start  " + hex(word(f, compiled::data_chain), 4) + "h\n";
  out += "option base       " + std::to_string(word(f, compiled::option_base)) + "\n";
  out += "program name      " + name + "\n";
  out += "lines\n";
  // A table address inside the header or past the file cannot bound the lines, so the whole file
  // is then searched for their end.
  std::size_t code_end = table <= f.size() && table > compiled::header_size ? table : f.size();
  std::size_t pos = compiled::header_size;
  while (pos < code_end && f[pos + program_line::length] != code::end_of_line) {
    std::size_t length = f[pos + program_line::length];
    // The position of the record's ending 0: a record of 11 bytes at 10h ends at 1Ah. A length
    // that runs past the code is cut to it.
    std::size_t end = pos + length - 1 < code_end ? pos + length - 1 : code_end;
    // A record shorter than its fixed fields and ending 0 gives no place to look for the next one,
    // so the lines stop here; the descriptors still follow.
    if (length < program_line::elements + 1) {
      out += "  " + hex(static_cast<unsigned>(pos), 4) + "  broken record length " + std::to_string(length) +
             "\n";
      break;
    }
    out += "  " + hex(static_cast<unsigned>(pos), 4) + "  " +
           std::to_string(word(f, pos + program_line::number)) +
           elements(f, pos + program_line::elements, end) + "\n";
    pos += length;
  }
  out += "descriptors\n";
  std::size_t table_end = size <= f.size() ? size : f.size();
  // Only whole descriptors are shown. Their names are offsets from the table, the same numbers
  // that var:@ shows in the lines.
  for (std::size_t d = table; d + descriptor::size <= table_end; d += descriptor::size) {
    out += "  @" + hex(static_cast<unsigned>(d - table), 4) + "  flags " + hex(f[d + descriptor::flags], 2) +
           "  size " + std::to_string(f[d + descriptor::element_size]) + "  address " +
           hex(word(f, d + descriptor::paragraph), 4) + ":" + hex(f[d + descriptor::offset], 1) + "\n";
  }
  return out;
}

}  // namespace bastok
