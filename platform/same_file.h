// platform/same_file.h - whether two DOS names stand for one host file.
//
//   file_identity(name)   what a name leads to: the file's identity when it exists,
//                         else the host path it would be created under
//   same_file(a, b)       true when both lead to the same file: existing files are
//                         compared by identity (links and differing case included),
//                         a name without a file by its host path, without regard to
//                         case (DOS would find the file again under either spelling)
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string folded_path;  // canonical host path in capitals, for a file not yet there
};

std::optional<FileIdentity> file_identity(std::string_view dos_name);
bool same_file(const FileIdentity& a, const FileIdentity& b);
bool same_file(std::string_view a, std::string_view b);

}  // namespace platform
