// formats/basic_listing.h - builds a tokenized BASIC program file from a readable
// listing (format in the README, section "BASIC compiler and `bastok`").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bastok {

struct BuildResult {
  std::vector<std::uint8_t> bytes;  // the whole file; empty when `error` is set
  std::string error;                // "line N: what is wrong"
};

BuildResult build_program(std::string_view listing);

}  // namespace bastok
