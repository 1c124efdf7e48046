// The converter's one call into the BASIC compiler: compiles the tokenized
// program `dev_name` into NAME.BHT (and its map NAME.%%B) for the handheld
// name given, and returns the compiler's result code (0 on success).
#pragma once

#include <string_view>

namespace orvel {

int run_basic_compiler(std::string_view dev_name, std::string_view handheld_name);

}  // namespace orvel
