#include "tools/bastok/bht_dump.h"

#include <cstdio>

namespace bastok {
namespace {

unsigned word(const std::vector<std::uint8_t>& f, std::size_t at) {
  return at + 1 < f.size() ? static_cast<unsigned>(f[at] | (f[at + 1] << 8)) : 0;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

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
    if (c >= 0x80) {
      element = c == 0xFF ? "illegal" : "fn:" + hex(c, 2);
    } else if (c >= 0x30) {
      element = "key:" + hex(c, 2);
    } else if (c >= 0x18) {
      switch (c) {
        case 0x18:
          element = "(";
          break;
        case 0x19:
          element = ")";
          break;
        case 0x1F:
          element = "=";
          break;
        case 0x25:
          element = ",";
          break;
        case 0x27:
          element = ":";
          break;
        default:
          element = "op:" + hex(c, 2);
      }
    } else if (c == 0x02 || c == 0x05 || c == 0x06 || c == 0x07 || c == 0x09 || c == 0x0A) {
      length = 3;
      unsigned operand = word(f, pos + 1);
      switch (c) {
        case 0x02:
          element = "int:" + std::to_string(operand);
          break;
        case 0x05:
          element = "var:@" + hex(operand, 4);
          break;
        case 0x06:
          element = "par:@" + hex(operand, 4);
          break;
        case 0x07:
          element = "fname:@" + hex(operand, 4);
          break;
        case 0x09: {
          unsigned target = (pos + 3 + operand) & 0xFFFF;
          element = "ref:" + hex(target, 4) + "h";
          break;
        }
        default:
          element = "dataref:" + hex(operand, 4) + "h";
      }
    } else {
      std::size_t zero = pos + 1;
      while (zero < end && f[zero] != 0) ++zero;
      length = zero + 1 - pos;
      const char* kind = c == 0x03   ? "num:"
                         : c == 0x04 ? "str:"
                         : c == 0x08 ? "text:"
                         : c == 0x0C ? "data:"
                                     : nullptr;
      element = kind ? kind + quoted(f, pos + 1, zero) : "raw:" + hex(c, 2);
    }
    out += " " + element;
    pos += length;
  }
  return out;
}

}  // namespace

std::string dump_compiled_program(const std::vector<std::uint8_t>& f) {
  std::string out;
  if (f.size() < 16) return "not a compiled program file: " + std::to_string(f.size()) + " bytes\n";
  unsigned size = word(f, 0), table = word(f, 6);
  std::string name;
  for (std::size_t i = 12; i < 16 && f[i] != 0; ++i) name += static_cast<char>(f[i]);
  out += "program size      " + hex(size, 4) + "h" +
         (size == f.size() ? "" : "  (file has " + std::to_string(f.size()) + " bytes)") + "\n";
  out += "signature         " + std::string(1, static_cast<char>(f[2])) + static_cast<char>(f[3]) + "\n";
  out += "variable space    " + hex(word(f, 4), 4) + "h paragraphs\n";
  out += "descriptor table  " + hex(table, 4) + "h\n";
  out += "data chain start  " + hex(word(f, 8), 4) + "h\n";
  out += "option base       " + std::to_string(word(f, 10)) + "\n";
  out += "program name      " + name + "\n";
  out += "lines\n";
  std::size_t code_end = table <= f.size() && table > 16 ? table : f.size();
  std::size_t pos = 16;
  while (pos < code_end && f[pos] != 0) {
    std::size_t length = f[pos];
    std::size_t end = pos + length - 1 < code_end ? pos + length - 1 : code_end;
    if (length < 4) {
      out += "  " + hex(static_cast<unsigned>(pos), 4) + "  broken record length " + std::to_string(length) +
             "\n";
      break;
    }
    out += "  " + hex(static_cast<unsigned>(pos), 4) + "  " + std::to_string(word(f, pos + 1)) +
           elements(f, pos + 3, end) + "\n";
    pos += length;
  }
  out += "descriptors\n";
  for (std::size_t d = table; d + 5 <= f.size() && d + 5 <= (size <= f.size() ? size : f.size()); d += 5) {
    out += "  @" + hex(static_cast<unsigned>(d - table), 4) + "  flags " + hex(f[d], 2) + "  size " +
           std::to_string(f[d + 1]) + "  address " + hex(word(f, d + 2), 4) + ":" + hex(f[d + 4], 1) + "\n";
  }
  return out;
}

}  // namespace bastok
