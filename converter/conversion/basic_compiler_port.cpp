/*
 * Passes both names straight to basic::compile and hands its result back as an int.
 */
#include "converter/conversion/basic_compiler_port.h"

#include "converter/basic/compile.h"

namespace orvel {

int run_basic_compiler(std::string_view dev_name, std::string_view handheld_name) {
  return static_cast<int>(basic::compile(dev_name, handheld_name));
}

}  // namespace orvel
