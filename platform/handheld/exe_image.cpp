/*
 * Takes the program out of an EXE file and explains what makes a file or image unfit. The two
 * checks return a phrase to put in a message, or nullopt when they find nothing, while the loader
 * throws. The loader asks for less than the form check: it accepts relocations, a longer header or
 * a starting CS other than 0, so a caller that cares about those has to run the check as well.
 */
#include "platform/handheld/exe_image.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>

#include "platform/dos_runner/exe_file.h"

namespace kit::handheld {

std::vector<uint8_t> exe_load_module(std::span<const uint8_t> file) {
  constexpr size_t min_header = 512;
  if (file.size() < min_header || file[0] != 'M' || file[1] != 'Z') {
    throw std::invalid_argument("not a program in the EXE form (no MZ header of 512 bytes)");
  }
  // The word at offset 8 counts 16-byte paragraphs: bytes 20h 00h give 32 * 16 = 512, the smallest
  // header accepted.
  const size_t header = size_t{static_cast<uint16_t>(file[8] | file[9] << 8)} * 16;
  if (header < min_header || header > file.size()) {
    throw std::invalid_argument("the EXE header size does not fit the file");
  }
  return {file.begin() + static_cast<std::ptrdiff_t>(header), file.end()};
}

std::optional<std::string> exe_form_problem(std::span<const uint8_t> file) {
  using kit::dos::ExeHeader;
  constexpr size_t header = 512;
  // Reads a little-endian word without a bounds check, so it may be called only after the size
  // test below.
  const auto word = [&](size_t at) { return static_cast<unsigned>(file[at] | file[at + 1] << 8); };
  if (file.size() < header) return "it is shorter than the 512-byte header of the EXE form";
  if (word(offsetof(ExeHeader, signature)) != kit::dos::exe_signature)
    return "it does not start with the EXE form's MZ signature";
  const unsigned paragraphs = word(offsetof(ExeHeader, header_paragraphs));
  if (paragraphs != header / 16) return "its header is not 512 bytes long (" + std::to_string(paragraphs * 16) + ")";
  if (word(offsetof(ExeHeader, relocation_count)) != 0) return "it has relocations";
  if (word(offsetof(ExeHeader, initial_cs)) != 0) return "its initial CS is not 0";
  const unsigned pages = word(offsetof(ExeHeader, pages)), last_page = word(offsetof(ExeHeader, last_page_bytes));
  // The last page may be partly filled, and 0 there means a full one: 3 pages with 100 bytes in
  // the last give 1536 - 412 = 1124. A file longer than this passes.
  const unsigned long length = pages * 512ul - (last_page == 0 ? 0 : 512 - last_page);
  if (pages == 0 || length > file.size()) {
    return "it is cut off: its header gives " + std::to_string(length) + " bytes, the file has " +
           std::to_string(file.size());
  }
  return std::nullopt;
}

std::optional<std::string> handler_image_problem(std::span<const uint8_t> module) {
  char text[96];
  if (module.size() < 6) return "its image is too short for a header";
  const unsigned type = module[4] | module[5] << 8, length = module[0] | module[1] << 8;
  if (type != handler_image_type) {
    std::snprintf(text, sizeof text, "its image type word is %04Xh, a handler's is %04Xh", type, handler_image_type);
    return text;
  }
  // Only a length beyond the module is refused; bytes after the stated length are accepted.
  if (length > module.size()) {
    std::snprintf(text, sizeof text, "its header gives %u bytes, its image has %zu", length, module.size());
    return text;
  }
  return std::nullopt;
}

std::vector<uint8_t> read_binary_file(const std::filesystem::path& path, platform::InputLimit limit) {
  const std::string bytes = platform::read_input_file(path.string(), limit);
  return {bytes.begin(), bytes.end()};
}

}  // namespace kit::handheld
