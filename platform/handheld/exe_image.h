#pragma once
// The load module of a handheld program in the development-system EXE form:
// the bytes after the header, which the handheld runs from offset 0.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/input_file.h"

namespace kit::handheld {

// Throws std::invalid_argument when `file` is not an EXE file with a whole
// header of at least 512 bytes.
std::vector<uint8_t> exe_load_module(std::span<const uint8_t> file);
// Nothing larger than the handheld's 1 MB of memory can be installed on it.
inline constexpr platform::InputLimit largest_image{1u << 20, "more than the handheld's memory holds"};

// Reads a whole file of at most `limit` bytes; throws platform::InputError (a
// std::runtime_error) when it cannot be read or is larger.
std::vector<uint8_t> read_binary_file(const std::filesystem::path& path, platform::InputLimit limit = largest_image);

}  // namespace kit::handheld
