/*
 * Turns MDS text into files standing in the simulated handheld's memory. Both entry points have
 * the text inspected and hand the result to install, which refuses a damaged inspection before it
 * touches the system. A ROM image is then placed whole, while RAM components are installed one by
 * one in file order.
 */
#include "platform/handheld/mds_loader.h"

#include "formats/mds_layout.h"

namespace kit::handheld {

namespace mdsinfo = orvel::mdsinfo;

namespace {

void refuse_damage(const mdsinfo::Inspection& inspection) {
  if (inspection.whole()) return;
  std::string message = "the MDS file is damaged:";
  for (const mdsinfo::Problem& p : inspection.problems) {
    message += "\n  " + p.file + ":" + std::to_string(p.line) + ": " + p.message;
  }
  throw MdsLoadError(message);
}

LoadedMds install(HandheldSystem& os, const mdsinfo::Inspection& inspection) {
  refuse_damage(inspection);
  LoadedMds loaded;
  loaded.rom = inspection.rom;
  if (inspection.rom) {
    loaded.directory_number = inspection.directory_number;
    loaded.rom_size_kb = inspection.rom_size_kb;
    loaded.base = orvel::mds::rom_base_paragraph(inspection.directory_number);
    // Paragraphs are 16 bytes: a 32 KB image takes 32 * 1024 / 16 = 2048 of them.
    const auto paras = static_cast<uint16_t>(inspection.rom_size_kb * 1024 / 16);
    if (!os.install_rom(loaded.base, paras, inspection.rom_image, inspection.components.size())) {
      throw MdsLoadError("the place of ROM directory " + std::to_string(inspection.directory_number) +
                         " is taken by another ROM");
    }
  }
  for (const mdsinfo::Component& c : inspection.components) {
    // A ROM component already stands inside the image placed above, so its paragraph is only
    // reported; a RAM component gets its segment from the system here.
    const uint16_t segment =
        inspection.rom ? c.paragraph : os.install_file(c.handheld_name, c.file_type, c.bytes, c.allocated_paras);
    loaded.files.push_back(LoadedFile{c.handheld_name, c.file_type, segment, c.actual_size, c.dev_name});
  }
  return loaded;
}

}  // namespace

LoadedMds load_mds(HandheldSystem& os, std::string_view name, std::string_view text,
                   const mdsinfo::FurtherFileReader& further) {
  return install(os, mdsinfo::inspect(name, text, further));
}

std::vector<LoadedFile> load_ram_mds(HandheldSystem& os, std::string_view text) {
  const auto none = [](std::string_view) { return std::optional<mdsinfo::FurtherFile>(); };
  const mdsinfo::Inspection inspection = mdsinfo::inspect("MDS", text, none);
  // Tested before install, so a ROM file is refused as such even when it is also damaged.
  if (inspection.rom) throw MdsLoadError("a ROM MDS file cannot be downloaded into the handheld's RAM");
  return install(os, inspection).files;
}

}  // namespace kit::handheld
