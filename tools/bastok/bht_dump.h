// tools/bastok/bht_dump.h - a readable dump of a compiled program file (BHT):
// header, compiled lines with their elements, descriptor table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bastok {

// Empty when `file` has the form of a compiled program file (a whole header, the
// signature "BP", the program size its length), otherwise what it lacks.
std::string not_a_compiled_program(const std::vector<std::uint8_t>& file);
// Dumps any bytes, a damaged file as far as it goes.
std::string dump_compiled_program(const std::vector<std::uint8_t>& file);

}  // namespace bastok
