/*
 * Turns the text of a RAM MDS file into installed files in two passes. The first pass decodes and
 * checks the records and gathers each directory record with the contents that follow it; the
 * second hands the finished components to install_file. Nothing touches the system until the last
 * record has passed, so an MdsLoadError leaves it unchanged.
 */
#include "platform/handheld/ram_mds_loader.h"

#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace kit::handheld {

namespace mds = orvel::mds;

namespace {

struct Component {
  mds::RamDirectoryEntry entry;
  std::string dev_name;
  std::vector<uint8_t> contents;
};

}  // namespace

std::vector<LoadedFile> load_ram_mds(HandheldSystem& os, std::string_view text) {
  const mds::DecodedFile file = mds::decode_file(text);
  if (!file.ok) {
    throw MdsLoadError("not a well-formed MDS file (at character " + std::to_string(file.error_position) + ")");
  }
  if (!file.records.empty() && file.records.front().type != mds::kDirectoryRecord) {
    throw MdsLoadError("a ROM MDS file cannot be downloaded into the handheld's RAM");
  }
  std::vector<Component> components;
  for (const mds::Record& r : file.records) {
    if (r.type == mds::kDirectoryRecord) {
      // The length must be checked before decoding, because decode gets a bare pointer and cannot
      // tell how many bytes stand behind it.
      if (r.address != 0 || r.length != mds::RamDirectoryEntry::kSize) {
        throw MdsLoadError("a RAM directory record of the wrong form");
      }
      Component c{mds::RamDirectoryEntry::decode(r.data.data()), {}, {}};
      if (c.entry.handheld_name.empty()) throw MdsLoadError("a RAM directory record without a handheld file name");
      if (!r.trailer_names.empty()) c.dev_name = r.trailer_names.front();
      components.push_back(std::move(c));
    } else if (r.type == mds::kDataRecord) {
      if (components.empty()) throw MdsLoadError("contents before the first directory record");
      std::vector<uint8_t>& contents = components.back().contents;
      // Each file's addresses count from 0000 and wrap after FFFFh.
      if (r.address != static_cast<uint16_t>(contents.size())) {
        throw MdsLoadError("a contents record out of order in " + components.back().entry.handheld_name);
      }
      contents.insert(contents.end(), r.data.begin(), r.data.begin() + r.length);
    } else {
      throw MdsLoadError("a record of type " + std::to_string(r.type) + " in a RAM MDS file");
    }
  }
  std::vector<LoadedFile> loaded;
  for (const Component& c : components) {
    // The allocation comes from the directory entry, not from the contents, so a file may reserve
    // more paragraphs than its bytes fill.
    const uint16_t segment = os.install_file(c.entry.handheld_name, c.entry.file_type, c.contents, c.entry.allocated_paras);
    loaded.push_back(LoadedFile{c.entry.handheld_name, c.entry.file_type, segment,
                                static_cast<uint32_t>(c.contents.size()), c.dev_name});
  }
  return loaded;
}

}  // namespace kit::handheld
