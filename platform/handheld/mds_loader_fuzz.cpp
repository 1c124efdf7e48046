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
#include <string>
#include <string_view>
#include <vector>

#include "formats/mds_check.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/mds_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t cut = input.find("\f\f");
    parts.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + 2);
  }
  const auto further_from = [&parts](std::size_t& given) {
    return [&parts, &given](std::string_view name) -> std::optional<orvel::mdsinfo::FurtherFile> {
      if (given == parts.size()) return std::nullopt;
      return orvel::mdsinfo::FurtherFile{std::string(name), std::string(parts[given++])};
    };
  };
  kit::handheld::Machine machine;
  kit::handheld::LoadedMds loaded;
  std::size_t given = 1;
  try {
    loaded = kit::handheld::load_mds(machine.os(), "FUZZ.MDS", parts[0], further_from(given));
  } catch (const kit::handheld::MdsLoadError&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;  // more files than the handheld has room for
  }
  std::size_t again = 1;
  const auto inspection = orvel::mdsinfo::inspect("FUZZ.MDS", parts[0], further_from(again));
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
