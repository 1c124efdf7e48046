#pragma once
// Reading an MS-DOS executable (MZ form) the way the DOS loader does.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kit::dos {

// The fixed part of the MZ header, in file order (all words little-endian).
struct ExeHeader {
  uint16_t signature;          // "MZ"
  uint16_t last_page_bytes;    // bytes used in the last 512-byte page, 0: all
  uint16_t pages;              // 512-byte pages in the file, the last one counted
  uint16_t relocation_count;
  uint16_t header_paragraphs;
  uint16_t min_extra_paragraphs;
  uint16_t max_extra_paragraphs;
  uint16_t initial_ss;         // relative to the load segment
  uint16_t initial_sp;
  uint16_t checksum;
  uint16_t initial_ip;
  uint16_t initial_cs;         // relative to the load segment
  uint16_t relocation_offset;  // file offset of the relocation table
  uint16_t overlay;
};
inline constexpr size_t exe_header_size = 28;
inline constexpr uint16_t exe_signature = 0x5A4D;

// A word of the load image that gets the load segment added.
struct Relocation {
  uint16_t seg;
  uint16_t off;
};

struct ExeFile {
  ExeHeader header;
  std::vector<uint8_t> image;  // the load module: the file after the header
  std::vector<Relocation> relocations;
};

class BadExe : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks the header against the file and returns its parts.  Throws BadExe
// naming the fault for a file that DOS could not load: too short, no MZ
// signature, a length beyond the end of the file, a header or relocation
// table that does not fit, a relocation outside the load image.
ExeFile read_exe(std::span<const uint8_t> file);

}  // namespace kit::dos
