#pragma once
// Key codes as the PC keyboard BIOS reports them: scan code in the high byte,
// character code in the low byte. Function and cursor keys have character
// code 0 and are compared as whole values; every other key is compared by its
// character code alone, so character keys are delivered with scan code 0.
#include <cstdint>

namespace bios_key {

using Code = std::uint16_t;

constexpr Code f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00;
constexpr Code f6 = 0x4000, f7 = 0x4100, f8 = 0x4200, f9 = 0x4300, f10 = 0x4400;
constexpr Code f11 = 0x8500, f12 = 0x8600;
constexpr Code home = 0x4700, up = 0x4800, page_up = 0x4900;
constexpr Code left = 0x4B00, right = 0x4D00;
constexpr Code end = 0x4F00, down = 0x5000, page_down = 0x5100;
constexpr Code insert = 0x5200, del = 0x5300;

// A key the terminal sent that has no counterpart on the PC keyboard (a
// modified cursor key, a character outside ASCII): every dialogue ignores it.
constexpr Code unknown = 0x0000;

// Character codes of the control keys the dialogue reacts to.
constexpr unsigned char ctrl_c = 0x03, backspace = 0x08, tab = 0x09, line_feed = 0x0A,
                        enter = 0x0D, ctrl_u = 0x15, ctrl_w = 0x17, ctrl_z = 0x1A,
                        escape = 0x1B, delete_char = 0x7F;

constexpr unsigned char character(Code code) { return static_cast<unsigned char>(code & 0xFF); }
constexpr bool is_character(Code code, unsigned char c) {
  return character(code) != 0 && character(code) == c;
}

}  // namespace bios_key
