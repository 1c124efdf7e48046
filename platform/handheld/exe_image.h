#pragma once
// The load module of a handheld program in the development-system EXE form:
// the bytes after the header, which the handheld runs from offset 0.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "platform/input_file.h"

namespace kit::handheld {

// Throws std::invalid_argument when `file` is not an EXE file with a whole
// header of at least 512 bytes.
std::vector<uint8_t> exe_load_module(std::span<const uint8_t> file);
// What keeps `file` from being a program in the development-system EXE form
// that orvel converts (a 512-byte header with the MZ signature, no
// relocations, initial CS 0), or a file whose header says it is longer than
// it is; nullopt when it is one.
std::optional<std::string> exe_form_problem(std::span<const uint8_t> file);
// What keeps a load module from being a handler image (its header's image
// type word 0100h, its length word within the module); nullopt when it is one.
std::optional<std::string> handler_image_problem(std::span<const uint8_t> module);
inline constexpr uint16_t handler_image_type = 0x0100;
inline constexpr uint16_t setup_image_type = 0x0200;
// Nothing larger than the handheld's 1 MB of memory can be installed on it.
inline constexpr platform::InputLimit largest_image{1u << 20, "more than the handheld's memory holds"};

// Reads a whole file of at most `limit` bytes; throws platform::InputError (a
// std::runtime_error) when it cannot be read or is larger.
std::vector<uint8_t> read_binary_file(const std::filesystem::path& path, platform::InputLimit limit = largest_image);

}  // namespace kit::handheld
