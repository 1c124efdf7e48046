// Fuzz target: any bytes as an MS-DOS program for dosrun's EXE reader. It stays
// inside the file and either refuses it (BadExe) or gives a load image and
// relocations that agree with the header and lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/dos_runner/exe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  kit::dos::ExeFile exe;
  try {
    exe = kit::dos::read_exe(file);
  } catch (const kit::dos::BadExe&) {
    return 0;
  }
  // The header's sums, worked out here from the raw words on their own.
  auto word = [&](std::size_t at) { return static_cast<std::size_t>(data[at] | data[at + 1] << 8); };
  const std::size_t last = word(2), pages = word(4), header = word(8) * 16;
  const std::size_t length = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
  if (word(0) != 0x5A4D || length > size || header > length || exe.image.size() != length - header) std::abort();
  if (exe.relocations.size() != word(6)) std::abort();
  for (std::size_t i = 0; i < exe.image.size(); ++i)
    if (exe.image[i] != data[header + i]) std::abort();
  for (const kit::dos::Relocation& r : exe.relocations)
    if (std::size_t{r.seg} * 16 + r.off + 2 > exe.image.size()) std::abort();
  return 0;
}
