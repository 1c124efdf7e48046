#include "converter/core/basic_compiler_port.h"

namespace orvel {

// Until the compiler is linked in, every BASIC component is refused as an
// illegal .BAS file (result code 5) and nothing is written.
int run_basic_compiler(std::string_view, std::string_view) { return 5; }

}  // namespace orvel
