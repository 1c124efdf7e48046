// converter/basic/little_endian.h - 16-bit little-endian words in byte buffers.
#pragma once

#include <cstdint>

namespace orvel::basic {

inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void put16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace orvel::basic
