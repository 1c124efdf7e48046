// Fuzzer for everything that takes a name or a format from outside: the command tail,
// the name checks, the name builder and the formatter. Besides the sanitizers' checks
// it holds the results to their limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "converter/app/command_line.h"
#include "converter/job/format.h"
#include "converter/job/names.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvel;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto words = split_command_tail(text);
  require(!words.empty() && words.size() <= argument_word_max + 1);
  for (std::size_t i = 1; i < words.size(); ++i) require(!words[i].empty() && words[i].find(' ') == std::string::npos);

  std::string_view base = base_name(text);
  require(base.size() <= 25);
  is_legal_file_name(text);
  auto default_name = default_handheld_name(text);
  require(default_name.name.size() <= handheld_name_max);
  require((default_name.status == name_ok) == !default_name.name.empty());
  classify_by_extension(text);
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, int{'A'}, int{'B'}, int{'D'}, int{'H'}, 0, 99})
    require(build_name(text, Extension(code)).size() <= output_name_max);

  ConversionJob job;
  job.components[1].handheld_name.assign(text);
  check_handheld_name(job, 1);

  std::string formatted = format_text(text, -12345, "text", 'c', 0xFFFF, 7u, text);
  std::size_t conversions = static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
  require(formatted.size() <= 2 * size + conversions * (max_field_width + size));
  return 0;
}
