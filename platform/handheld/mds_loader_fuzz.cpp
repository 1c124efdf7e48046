// Fuzz target: any bytes as an MDS file loaded into a fresh simulated handheld
// as hhsim loads one (the input is cut at every "\f\f": the first part is the
// file, the others are given out in turn as the further files a ROM's header
// names). The loader refuses the file or loads it; what it loaded must stand on
// the handheld as the checker read it: each component's bytes at its
// paragraph, and a directory entry the file search finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "formats/mds_check.h"
#include "formats/mds_fuzz_input.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/mds_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvel::mdsinfo::FuzzInput input(data, size);
  kit::handheld::Machine machine;
  kit::handheld::LoadedMds loaded;
  try {
    loaded = kit::handheld::load_mds(machine.os(), "FUZZ.MDS", input.first(), input.further());
  } catch (const kit::handheld::MdsLoadError&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;  // more files than the handheld has room for
  }
  const auto inspection = orvel::mdsinfo::inspect("FUZZ.MDS", input.first(), input.further());
  if (!inspection.whole() || inspection.components.size() != loaded.files.size()) std::abort();
  for (std::size_t i = 0; i < loaded.files.size(); ++i) {
    const auto& file = loaded.files[i];
    const auto& component = inspection.components[i];
    if (file.name != component.handheld_name || file.size != component.bytes.size()) std::abort();
    const auto bytes = machine.cpu().read_bytes(kit::cpu::SegOff{file.segment, 0}, file.size);
    if (bytes != component.bytes) std::abort();
    if (!machine.os().find_file(file.name)) std::abort();
  }
  return 0;
}
