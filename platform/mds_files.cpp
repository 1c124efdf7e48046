#include "platform/mds_files.h"

#include <fstream>
#include <iterator>

#include "platform/dos_names.h"

namespace platform {

namespace fs = std::filesystem;

// Far more than any MDS file: four ROM files of 32 KB are about 370 KB of text.
constexpr std::uintmax_t largest_mds_file = 64u << 20;

std::optional<std::string> read_mds_text(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > largest_mds_file || error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<orvel::mdsinfo::FurtherFile> read_further_mds_file(const fs::path& first, std::string_view dos_name) {
  const std::size_t cut = dos_name.find_last_of("\\/:");
  const std::string base(cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1));
  const std::string beside = first.parent_path().empty() ? base : (first.parent_path() / base).string();
  for (const std::string& candidate : {beside, std::string(dos_name)}) {
    auto host = host_path_for_existing(candidate);
    if (!host) continue;
    if (auto text = read_mds_text(*host)) return orvel::mdsinfo::FurtherFile{*host, std::move(*text)};
  }
  return std::nullopt;
}

}  // namespace platform
