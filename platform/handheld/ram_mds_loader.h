#pragma once
// Downloading a RAM MDS file into the simulated handheld: every component
// becomes a RAM file with its directory entry, as the handheld's own
// download does. The records are read with the converter's MDS decoder.

#include "platform/handheld/handheld_system.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kit::handheld {

class MdsLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadedFile {
  std::string name;      // handheld file name
  char type;
  uint16_t segment;      // where its contents start
  uint32_t size;         // bytes of contents
  std::string dev_name;  // development system file name of the "**" trailer
};

// Installs the components of the RAM MDS file `text` in file order. Throws
// MdsLoadError for a ROM MDS file and for text that is not a well-formed RAM
// MDS file (bad record, checksum, missing end record, contents out of order
// or without a directory record); nothing is installed then. Files the
// handheld has no room for throw std::length_error from install_file.
std::vector<LoadedFile> load_ram_mds(HandheldSystem& os, std::string_view text);

}  // namespace kit::handheld
