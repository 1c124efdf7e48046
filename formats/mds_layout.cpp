/*
 * Converts the RAM directory entry, the ROM directory entry and the ROM header between structs and
 * their fixed byte layouts. Each encode starts from a zeroed array, so bytes no field claims are
 * 0, and each decode reads the same offsets back without checking them. The ROM forms hold negated
 * sums: sum_words supplies the one in the header, while a directory entry's data_sum comes from
 * its caller.
 */
#include "formats/mds_layout.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel::mds {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
char capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Writes exactly four bytes: "ab" with a space pad becomes "AB  ", and characters past the fourth
// are dropped.
void put_name(std::uint8_t* out, std::string_view name, std::uint8_t pad) {
  for (std::size_t i = 0; i < 4; ++i)
    out[i] = i < name.size() ? static_cast<std::uint8_t>(capital(name[i])) : pad;
}

// Stops at the first pad byte, so a name holding the pad inside comes back cut there; case is kept
// as read.
std::string get_name(const std::uint8_t* in, std::uint8_t pad) {
  std::string name;
  for (std::size_t i = 0; i < 4 && in[i] != pad; ++i) name += static_cast<char>(in[i]);
  return name;
}

}  // namespace

std::uint16_t sum_words(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight words at a time, each lane summed modulo 10000h as the whole sum is.
  // SSE2 hosts are little-endian: a lane holds the word get_word reads.
  __m128i lanes = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16)
    lanes = _mm_add_epi16(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
  // The aligned store below needs a 16-byte boundary; the input may start anywhere, hence the
  // unaligned load above.
  alignas(16) std::uint16_t words[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(words), lanes);
  for (std::uint16_t word : words) sum += word;
#endif
  // Takes what the blocks left, or everything without SSE2. An odd last byte is not added: of 35
  // bytes, 32 go through the lanes, one word follows and byte 34 is left out.
  for (; i + 1 < count; i += 2) sum += get_word(bytes + i);
  return static_cast<std::uint16_t>(sum);
}

std::array<std::uint8_t, RamDirectoryEntry::kSize> RamDirectoryEntry::encode() const {
  std::array<std::uint8_t, kSize> out{};
  put_name(out.data(), handheld_name, 0x00);
  out[4] = static_cast<std::uint8_t>(file_type);
  put_word(&out[6], allocated_paras);
  put_word(&out[8], increment_paras);
  return out;
}

RamDirectoryEntry RamDirectoryEntry::decode(const std::uint8_t* bytes) {
  RamDirectoryEntry entry;
  entry.handheld_name = get_name(bytes, 0x00);
  entry.file_type = static_cast<char>(bytes[4]);
  entry.allocated_paras = get_word(bytes + 6);
  entry.increment_paras = get_word(bytes + 8);
  return entry;
}

std::array<std::uint8_t, RomDirectoryEntry::kSize> RomDirectoryEntry::encode() const {
  std::array<std::uint8_t, kSize> out{};
  put_name(out.data(), handheld_name, ' ');
  out[4] = static_cast<std::uint8_t>(file_type);
  put_word(&out[5], allocated_paras);
  put_word(&out[7], start_paragraph);
  // Three bytes, low first: 12345h is stored as 45h 23h 01h. Bits above the 24th are lost.
  out[9] = static_cast<std::uint8_t>(actual_size);
  out[10] = static_cast<std::uint8_t>(actual_size >> 8);
  out[11] = static_cast<std::uint8_t>(actual_size >> 16);
  // Stored negated, so this word plus the data's sum gives 0 modulo 10000h: 1234h is stored as
  // EDCCh.
  put_word(&out[14], static_cast<std::uint16_t>(-data_sum));
  return out;
}

RomDirectoryEntry RomDirectoryEntry::decode(const std::uint8_t* bytes) {
  RomDirectoryEntry entry;
  entry.handheld_name = get_name(bytes, ' ');
  entry.file_type = static_cast<char>(bytes[4]);
  entry.allocated_paras = get_word(bytes + 5);
  entry.start_paragraph = get_word(bytes + 7);
  entry.actual_size = bytes[9] | bytes[10] << 8 | static_cast<std::uint32_t>(bytes[11]) << 16;
  entry.data_sum = static_cast<std::uint16_t>(-get_word(bytes + 14));
  return entry;
}

std::array<std::uint8_t, RomHeader::kSize> RomHeader::encode(std::uint16_t directory_words) const {
  std::array<std::uint8_t, kSize> out{};
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  put_word(&out[6], contents_paragraph);
  put_word(&out[8], data_paragraph);
  put_word(&out[10], end_paragraph);
  put_word(&out[12], rom_end_paragraph);
  // Covers the seven words before the sum field, which must already be filled in; with
  // directory_words added, the finished header sums to 0 modulo 10000h.
  const auto sum = static_cast<std::uint16_t>(sum_words(out.data(), 14) + directory_words);
  put_word(&out[14], static_cast<std::uint16_t>(-sum));
  return out;
}

bool RomHeader::has_signature(const std::uint8_t* bytes) {
  // Only "*DIR*" is required of a header read back.
  return std::equal(kSignature.begin(), kSignature.begin() + 5, bytes);
}

// Checks neither the signature nor the sum at offset 14; has_signature is the separate test for
// the former.
RomHeader RomHeader::decode(const std::uint8_t* bytes) {
  RomHeader header;
  header.contents_paragraph = get_word(bytes + 6);
  header.data_paragraph = get_word(bytes + 8);
  header.end_paragraph = get_word(bytes + 10);
  header.rom_end_paragraph = get_word(bytes + 12);
  return header;
}

}  // namespace orvel::mds
