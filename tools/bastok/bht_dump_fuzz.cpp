// Fuzz target: any bytes as a compiled program file for `bastok dump`. The dump
// stays inside the file and ends; a file that passes the form check is dumped with
// its header, its lines and its descriptors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/bastok/bht_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  const std::string dump = bastok::dump_compiled_program(file);
  if (dump.empty() || dump.back() != '\n') std::abort();
  if (bastok::not_a_compiled_program(file).empty() &&
      (!dump.starts_with("program size ") || dump.find("\nlines\n") == std::string::npos ||
       dump.find("\ndescriptors\n") == std::string::npos))
    std::abort();
  return 0;
}
