// tools/mdsinfo/extracted_files.h - where mdsinfo's extracted bytes go, as the user
// means the name:
//
//   "-"                        standard output
//   a device, a FIFO           written directly: the device is not replaced by a file
//   a regular file or a new    written under a temporary name beside it, which then
//   name                       takes its name (an existing file's permissions kept),
//                              so a failed write leaves the old file as it was
//   a symbolic link            its target, as the two above; the link stays a link
//   a folder                   refused: "NAME is a folder, not a file"
//
// ExtractedFiles takes several files at once, all or nothing: add() writes each under
// its temporary name, commit() gives them their names; files not committed are
// removed when it ends. Each failure throws ExtractError naming the file (and, should
// a rename fail half way, the files that are complete).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvel::mdsinfo {

class ExtractError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one extracted file, `name` taken as above.
void write_extracted(const std::string& name, std::span<const std::uint8_t> bytes);

class ExtractedFiles {
 public:
  ExtractedFiles() = default;
  ~ExtractedFiles();
  ExtractedFiles(const ExtractedFiles&) = delete;
  ExtractedFiles& operator=(const ExtractedFiles&) = delete;

  // Only a regular file or a new name (or a link to one) can be replaced all or
  // nothing: anything else under `path` is refused.
  void add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  void commit();

 private:
  struct Staged {
    std::filesystem::path temporary, final_name;
  };
  std::vector<Staged> staged_;
};

}  // namespace orvel::mdsinfo
