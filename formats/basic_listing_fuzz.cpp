// Fuzz target: any text as a listing for `bastok build`. The reader stays inside
// the text and ends; it either names the listing line at fault or builds a program
// file with a whole header, never both and never neither.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/basic_listing.h"
#include "formats/basic_program_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const bastok::BuildResult result = bastok::build_program(listing);
  if (result.error.empty() == result.bytes.empty()) std::abort();
  if (!result.error.empty()) {
    const auto lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')) + 1;
    std::size_t line = 0;
    if (!result.error.starts_with("line ") || result.error.find(": ") == std::string::npos) std::abort();
    line = std::stoul(result.error.substr(5));
    if (line < 1 || line > lines) std::abort();
    return 0;
  }
  if (result.bytes.size() < orvel::basic::tokenized::header_size + 2) std::abort();
  return 0;
}
