// tests/screen_files.h - component files for the tests of whole programs: the screen
// dialogue and unattended runs.
//
//   write_file(path, bytes)        creates or replaces a file
//   read_file(path)                its bytes; empty when it does not exist
//   development_exe(image)         a program in the development-system EXE form: the
//                                  512-byte header (MZ, no relocations, header 20h
//                                  paragraphs, CS 0) followed by the load image
//   file_names(folder)             the names in a folder, sorted
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace screen_test {

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
std::string development_exe(std::string_view image);
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace screen_test
