#include "platform/mds_files.h"

#include "platform/dos_names.h"
#include "platform/input_file.h"

namespace platform {

namespace fs = std::filesystem;

// Four ROM files of 32 KB are about 370 KB of text, a RAM MDS file of the handheld's
// whole memory under 3 MB.
constexpr InputLimit largest_mds_file{64u << 20, "far more than any MDS file"};

std::string read_mds_text(const fs::path& path) { return read_input_file(path.string(), largest_mds_file); }

std::optional<orvel::mdsinfo::FurtherFile> read_further_mds_file(const fs::path& first, std::string_view dos_name) {
  const std::size_t cut = dos_name.find_last_of("\\/:");
  const std::string base(cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1));
  const std::string beside = first.parent_path().empty() ? base : (first.parent_path() / base).string();
  for (const std::string& candidate : {beside, std::string(dos_name)}) {
    auto host = host_path_for_existing(candidate);
    if (!host) continue;
    try {
      return orvel::mdsinfo::FurtherFile{*host, read_mds_text(*host)};
    } catch (const InputError&) {
      // not this one: the next candidate, or the file counts as missing
    }
  }
  return std::nullopt;
}

}  // namespace platform
