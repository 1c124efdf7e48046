// The binary layouts inside MDS records: the RAM directory entry, the ROM
// header and the ROM directory entry, each written and read in one place.
// Part of the library target `orvel_mds` (see mds_record.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::mds {

// The handheld's ROM area starts at segment 2000h and holds four 32 KB places.
inline constexpr std::uint16_t kRomAreaSegment = 0x2000;
inline constexpr std::uint16_t kParasPer32Kb = 0x800;
constexpr std::uint16_t rom_base_paragraph(int directory_number) {
  return static_cast<std::uint16_t>(kRomAreaSegment + (directory_number - 1) * kParasPer32Kb);
}
// The directory of a ROM: 512 bytes for 32 and 64 KB, 1024 for 96 and 128 KB.
constexpr std::uint16_t rom_directory_bytes(int rom_size_kb) { return rom_size_kb >= 96 ? 1024 : 512; }
constexpr bool legal_rom_size(int kb) { return kb == 32 || kb == 64 || kb == 96 || kb == 128; }
// A ROM must end inside the ROM area: 1-4 for 32 KB, 1-3 for 64 KB, ...
constexpr bool legal_directory_number(int kb, int number) {
  return legal_rom_size(kb) && number >= 1 && number <= 5 - kb / 32;
}

// File types, stored in directory entries as their letters.
inline constexpr char kFileTypeProgram = 'A';
inline constexpr char kFileTypeHandler = 'H';
inline constexpr char kFileTypeData = 'D';
inline constexpr char kFileTypeBasic = 'B';
// The longest development system file name after "**".
inline constexpr int kDevNameMax = 20;
inline constexpr int kParagraphBytes = 16;
// The paragraphs that hold `bytes`, a last part-filled one included; no sum that
// could wrap for the largest lengths.
constexpr std::uint32_t paragraphs_for(std::uint32_t bytes) {
  return bytes / kParagraphBytes + (bytes % kParagraphBytes != 0 ? 1 : 0);
}

// Sum modulo 65536 of the little-endian words of `bytes` (an odd last byte is
// not counted).
std::uint16_t sum_words(const std::uint8_t* bytes, std::size_t count);

inline std::uint16_t get_word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline void put_word(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Data of a type 03 record at address 0000.
struct RamDirectoryEntry {
  static constexpr std::size_t kSize = 10;
  std::string handheld_name;  // up to 4 characters
  char file_type = 0;
  std::uint16_t allocated_paras = 0;
  std::uint16_t increment_paras = 0;

  // The name goes in capitals, padded with 00h.
  std::array<std::uint8_t, kSize> encode() const;
  static RamDirectoryEntry decode(const std::uint8_t* bytes);
};

// One 16-byte slot of a ROM directory.
struct RomDirectoryEntry {
  static constexpr std::size_t kSize = 16;
  std::string handheld_name;  // up to 4 characters
  char file_type = 0;
  std::uint16_t allocated_paras = 0;
  std::uint16_t start_paragraph = 0;
  std::uint32_t actual_size = 0;  // 24 bits are kept
  std::uint16_t data_sum = 0;     // stored negated, so that contents and entry word add up to 0

  // The name goes in capitals, padded with blanks.
  std::array<std::uint8_t, kSize> encode() const;
  // A slot whose first byte is 00h is free; decode only used slots.
  static RomDirectoryEntry decode(const std::uint8_t* bytes);
};

// The first 16 bytes of a ROM image.
struct RomHeader {
  static constexpr std::size_t kSize = 16;
  static constexpr std::string_view kSignature = "*DIR*O";
  std::uint16_t contents_paragraph = 0;  // first paragraph of the contents
  std::uint16_t data_paragraph = 0;      // first paragraph of the data files
  std::uint16_t end_paragraph = 0;       // first paragraph after the last file
  std::uint16_t rom_end_paragraph = 0;   // first paragraph after the ROM

  // `directory_words` is the sum of the words of every directory entry
  // written; the check word makes header and directory add up to 0.
  std::array<std::uint8_t, kSize> encode(std::uint16_t directory_words) const;
  static bool has_signature(const std::uint8_t* bytes);
  static RomHeader decode(const std::uint8_t* bytes);
};

}  // namespace orvel::mds
