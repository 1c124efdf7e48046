// tools/bastok/bht_dump.h - a readable dump of a compiled program file (BHT):
// header, compiled lines with their elements, descriptor table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bastok {

std::string dump_compiled_program(const std::vector<std::uint8_t>& file);

}  // namespace bastok
