/*
 * Splits an MZ file into header, load image and relocation list. The checks run in order, each
 * making the next step's arithmetic and reads valid: size, signature, page counts, file length,
 * header length, table position, then each relocation.
 */
#include "platform/dos_runner/exe_file.h"

#include <cstring>
#include <iterator>
#include <string>

namespace kit::dos {

namespace {

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
  // Needs offset + 1 to lie inside the file; the callers check the bounds beforehand.
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

ExeFile read_exe(std::span<const uint8_t> file) {
  if (file.size() < exe_header_size) {
    throw BadExe("the file is too short for an EXE header (" + std::to_string(file.size()) + " bytes)");
  }
  static_assert(sizeof(ExeHeader) == exe_header_size);
  uint16_t words[exe_header_size / 2];
  // Words are built byte by byte, so the values do not depend on the host's byte order; the size
  // assertion makes the copy into the struct exact.
  for (size_t i = 0; i < std::size(words); ++i) words[i] = word_at(file, 2 * i);
  ExeHeader h;
  std::memcpy(&h, words, sizeof h);

  if (h.signature != exe_signature) throw BadExe("the file has no MZ signature");
  // Zero pages with a partial last page would make the length below wrap around.
  if (h.pages == 0 || h.last_page_bytes >= 512) {
    throw BadExe("the page counts of the header are impossible (pages " + std::to_string(h.pages) +
                 ", bytes in the last page " + std::to_string(h.last_page_bytes) + ")");
  }
  // One page with 132 bytes used gives 512 - 380 = 132.
  const size_t file_length = size_t{h.pages} * 512 - (h.last_page_bytes ? 512 - h.last_page_bytes : 0);
  if (file_length > file.size()) {
    throw BadExe("the header gives a length of " + std::to_string(file_length) + " bytes but the file has only " +
                 std::to_string(file.size()));
  }
  const size_t header_length = size_t{h.header_paragraphs} * 16;
  if (header_length < exe_header_size || header_length > file_length) {
    throw BadExe("the header size of " + std::to_string(h.header_paragraphs) +
                 " paragraphs does not fit the file");
  }
  const size_t table_end = size_t{h.relocation_offset} + size_t{h.relocation_count} * 4;
  // Without relocations the table offset is not used, so it may hold anything.
  if (h.relocation_count && (h.relocation_offset < exe_header_size || table_end > header_length)) {
    throw BadExe("the relocation table lies outside the header");
  }

  ExeFile exe{h, std::vector<uint8_t>(file.begin() + header_length, file.begin() + file_length), {}};
  for (size_t i = 0; i < h.relocation_count; ++i) {
    const size_t entry = h.relocation_offset + 4 * i;
    Relocation r{word_at(file, entry + 2), word_at(file, entry)};
    // Both bytes of the word must fit: 0002:0040 ends at 32 + 64 + 2 = 98, within a 100-byte
    // image.
    if (size_t{r.seg} * 16 + r.off + 2 > exe.image.size()) {
      throw BadExe("relocation " + std::to_string(i) + " points outside the load image");
    }
    exe.relocations.push_back(r);
  }
  return exe;
}

}  // namespace kit::dos
