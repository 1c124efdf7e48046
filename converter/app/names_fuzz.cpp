// Fuzzer for everything that takes a name or a format from outside: the command tail,
// the name checks, the name builder and the formatter. Besides the sanitizers' checks
// it holds the results to their limits, and the base name and the legal-name check to
// the rules as a user reads them, written again below as a table without the
// converter's code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/app/command_line.h"
#include "converter/job/format.h"
#include "converter/job/names.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The base name of a DOS path: of at most 25 characters, a colon or a backslash
// starts the next part, ".\" and "..\" are steps along the path, any other dot
// ends the name.
std::string model_base_name(std::string_view path) {
  path = path.substr(0, std::min<std::size_t>(path.size(), 25));
  std::string part;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == ':' || c == '\\') {
      part.clear();
    } else if (path.substr(i).starts_with(".\\")) {
      // the backslash after the dot starts the next part
    } else if (path.substr(i).starts_with("..\\")) {
      ++i;
    } else if (c == '.') {
      return part;
    } else {
      part += c;
    }
  }
  return part;
}

std::string in_capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Each rule that makes a file name illegal, on its base name.
struct IllegalIf {
  const char* rule;
  bool (*applies)(std::string_view base);
};
const IllegalIf legal_name_rules[] = {
    {"no base name", [](std::string_view base) { return base.empty(); }},
    {"a character DOS keeps for itself",
     [](std::string_view base) {
       for (char c : {'"', '*', '+', ',', '/', ':', ';', '<', '=', '>', '?', '[', '\\', ']', '|'})
         if (base.find(c) != std::string_view::npos) return true;
       return false;
     }},
    {"a device's name",
     [](std::string_view base) {
       const std::string name = in_capitals(base);
       for (const char* device : {"CON", "AUX", "PRN", "CRT", "CLOCK", "COM0", "COM1", "COM2", "COM3", "COM4",
                                  "COM5", "COM6", "COM7", "COM8", "COM9"})
         if (name == device) return true;
       return false;
     }},
};

bool model_is_legal(std::string_view name) {
  const std::string base = model_base_name(name);
  for (const IllegalIf& rule : legal_name_rules)
    if (rule.applies(base)) return false;
  return true;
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
  require(base == model_base_name(text));
  require(is_legal_file_name(text) == model_is_legal(text));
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
