// Fuzz target: any bytes as a handheld program in the EXE form, loaded as hhsim
// loads one: the load module taken from behind the header and installed in the
// handheld's RAM file system. The reader stays inside the file and either refuses
// it or hands over the bytes after the header; what the handheld then holds is
// those bytes, with their length in the directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/handheld/exe_image.h"
#include "platform/handheld/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> module;
  try {
    module = kit::handheld::exe_load_module(std::span<const std::uint8_t>(data, size));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const std::size_t header = static_cast<std::size_t>(data[8] | data[9] << 8) * 16;
  if (size < 512 || data[0] != 'M' || data[1] != 'Z' || header < 512 || module.size() != size - header) std::abort();

  // The file area only grows, also when a file is replaced; a new machine takes
  // over when it is full.
  static std::unique_ptr<kit::handheld::Machine> machine;
  const char type = module.size() >= 6 && module[4] == 0x00 && module[5] == 0x01 ? 'H' : 'A';
  std::uint16_t segment = 0;
  for (int attempt = 0;; ++attempt) {
    if (!machine) machine = std::make_unique<kit::handheld::Machine>();
    try {
      segment = machine->os().install_file("FUZZ", type, module);
      break;
    } catch (const std::length_error&) {
      if (attempt == 1) return 0;  // more than the whole file area
      machine.reset();
    }
  }
  const auto entry = machine->os().find_file("FUZZ");
  if (!entry || entry->segment != segment || entry->size != module.size() || entry->type != type) std::abort();
  if (machine->cpu().read_bytes(kit::cpu::SegOff{segment, 0}, static_cast<std::uint32_t>(module.size())) != module)
    std::abort();
  return 0;  // the next input's install replaces the file
}
