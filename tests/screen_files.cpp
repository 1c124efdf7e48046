/*
 * Small stateless helpers that put component files on disk for a program run and list or read what
 * is in the folder afterwards.
 */
#include "tests/screen_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace screen_test {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string development_exe(std::string_view image) {
  std::string file(512, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  // 20h paragraphs of 16 bytes are 512 bytes, the length of the zero-filled block above, so the
  // image starts right where the header ends.
  file[8] = 0x20;  // header size in paragraphs
  return file + std::string(image);
}

std::vector<std::string> file_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace screen_test
