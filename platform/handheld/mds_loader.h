#pragma once
// Loading MDS files into the simulated handheld, as the handheld's own
// download and ROM sockets do: a RAM MDS file's components become RAM files
// with their directory entries; a ROM image (one to four ROM MDS files)
// stands at its directory number's place in the ROM area, and its directory
// entries join the handheld directory, so that the system's file search
// finds its files.
//
// The files are read by the same checker as mdsinfo's (formats/mds_check.h):
// a damaged file is refused with mdsinfo's messages, FILE:LINE: what is
// wrong, one a line, and nothing is loaded.

#include "formats/mds_check.h"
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

struct LoadedMds {
  bool rom = false;
  int directory_number = 0;  // ROM
  int rom_size_kb = 0;       // ROM
  uint16_t base = 0;         // ROM: its first paragraph
  std::vector<LoadedFile> files;
};

// Loads the MDS file `name` with the text `text`; `further` gives the other
// files of a ROM that its header names. Throws MdsLoadError for a damaged
// file, for a ROM whose place is taken; files the handheld has no room for
// throw std::length_error from install_file.
LoadedMds load_mds(HandheldSystem& os, std::string_view name, std::string_view text,
                   const orvel::mdsinfo::FurtherFileReader& further);
// A RAM MDS file alone (a ROM MDS file is refused).
std::vector<LoadedFile> load_ram_mds(HandheldSystem& os, std::string_view text);

}  // namespace kit::handheld
