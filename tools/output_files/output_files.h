// tools/output_files/output_files.h - where a tool's output bytes go, as the user
// means the name (mdsinfo's extracted components, bastok's program files):
//
//   "-"                        standard output
//   a device, a FIFO           written directly: the device is not replaced by a file
//   a regular file or a new    written under a temporary name beside it, which then
//   name                       takes its name (an existing file's permissions kept),
//                              so a failed write leaves the old file as it was
//   a symbolic link            its target, as the two above; the link stays a link
//   a folder                   refused: "NAME is a folder, not a file"
//
// OutputFiles takes several files at once, all or nothing: add() writes each under
// its temporary name, commit() gives them their names; files not committed are
// removed when it ends. Each failure throws OutputError naming the file (and, should
// a rename fail half way, the files that are complete).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit::tools {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one output file, `name` taken as above.
void write_output_file(const std::string& name, std::span<const std::uint8_t> bytes);

class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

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

}  // namespace kit::tools
