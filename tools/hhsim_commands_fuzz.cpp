// Fuzz target: any bytes as lines of a hhsim session script, each checked by the
// parser as hhsim checks it before it runs. The parser must end with the words
// of a known command or a SessionError, never anything else; a line it takes is
// taken again, with the same words, when they are written back one blank apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/hhsim_commands.h"

namespace {

bool known(const std::string& name) {
  for (const kit::handheld::CommandForm& f : kit::handheld::command_forms())
    if (f.name == name) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    kit::handheld::Words words;
    try {
      words = kit::handheld::parse_command(line);
    } catch (const kit::handheld::SessionError& e) {
      if (std::string_view(e.what()).empty()) std::abort();
      continue;
    }
    if (words.empty()) continue;
    if (!known(words[0])) std::abort();
    std::string again;
    for (const std::string& w : words) {
      if (w.empty()) std::abort();
      again += (again.empty() ? "" : " ") + w;
    }
    if (kit::handheld::parse_command(again) != words) std::abort();
  }
  return 0;
}
