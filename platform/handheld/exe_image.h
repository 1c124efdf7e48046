#pragma once
// The load module of a handheld program in the development-system EXE form:
// the bytes after the header, which the handheld runs from offset 0.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kit::handheld {

// Throws std::invalid_argument when `file` is not an EXE file with a whole
// header of at least 512 bytes.
std::vector<uint8_t> exe_load_module(std::span<const uint8_t> file);
// Reads a whole file; throws std::runtime_error when it cannot be read.
std::vector<uint8_t> read_binary_file(const std::filesystem::path& path);

}  // namespace kit::handheld
