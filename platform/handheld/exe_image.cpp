#include "platform/handheld/exe_image.h"

#include <stdexcept>

namespace kit::handheld {

std::vector<uint8_t> exe_load_module(std::span<const uint8_t> file) {
  constexpr size_t min_header = 512;
  if (file.size() < min_header || file[0] != 'M' || file[1] != 'Z') {
    throw std::invalid_argument("not a program in the EXE form (no MZ header of 512 bytes)");
  }
  const size_t header = size_t{static_cast<uint16_t>(file[8] | file[9] << 8)} * 16;
  if (header < min_header || header > file.size()) {
    throw std::invalid_argument("the EXE header size does not fit the file");
  }
  return {file.begin() + static_cast<std::ptrdiff_t>(header), file.end()};
}

std::vector<uint8_t> read_binary_file(const std::filesystem::path& path, platform::InputLimit limit) {
  const std::string bytes = platform::read_input_file(path.string(), limit);
  return {bytes.begin(), bytes.end()};
}

}  // namespace kit::handheld
