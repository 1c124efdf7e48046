// libFuzzer target: any bytes as a tokenized program file. The compilation must end
// with one of its result codes, leave the map only for 0 and 9, leave a compiled
// program only for 0, and that program must agree with its own header.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converter/basic/compile.h"
#include "converter/basic/memory_dos.h"
#include "formats/basic_program_files.h"

namespace {

orvel::basic::MemoryDos& files() {
  static orvel::basic::MemoryDos dos(1 << 20);
  static platform::ScopedDos in_use(dos);
  return dos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvel::basic::CompileResult;
  auto& dos = files();
  dos.remove("FUZZ.BHT");
  dos.remove("FUZZ.%%B");
  dos.put_file("FUZZ.BAS", std::vector<std::uint8_t>(data, data + size));
  CompileResult code = orvel::basic::compile("FUZZ.BAS", "FUZZ");
  int value = static_cast<int>(code);
  if (value < 0 || value > 9 || value == 1) std::abort();
  bool map = dos.file("FUZZ.%%B") != nullptr;
  const auto* program = dos.file("FUZZ.BHT");
  if (map != (code == CompileResult::success || code == CompileResult::program_errors)) std::abort();
  if ((program != nullptr) != (code == CompileResult::success)) std::abort();
  if (program) {
    namespace compiled = orvel::basic::compiled;
    const auto& p = *program;
    auto word = [&p](std::size_t at) { return static_cast<std::size_t>(p[at] | (p[at + 1] << 8)); };
    if (p.size() <= compiled::header_size || word(compiled::program_size) != p.size() ||
        p[compiled::signature] != 'B' || p[compiled::signature + 1] != 'P')
      std::abort();
    std::size_t table = word(compiled::descriptor_table);
    if (table > p.size() || (p.size() - table) % orvel::basic::descriptor::size != 0 || p[table - 1] != 0)
      std::abort();
    // The compiled lines tile the code exactly; none is empty.
    std::size_t pos = compiled::header_size;
    while (pos < table - 1) {
      if (p[pos] <= orvel::basic::program_line::elements + 1) std::abort();
      pos += p[pos];
      if (p[pos - 1] != 0) std::abort();
    }
    if (pos != table - 1) std::abort();
  }
  return 0;
}
