// platform/same_file.h - whether two DOS names stand for one host file.
//
//   file_identity(name)   what a name leads to: the file's id when it exists, else
//                         the host path it would be created under
//   same_file(a, b)       true when both names lead to the same file: existing files
//                         are compared by id (links and differing case included), a
//                         name without a file by its host path, without regard to
//                         case (DOS would find the file again under either spelling)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace platform {

struct FileIdentity {
  std::optional<FileId> id;  // set when the file exists
  std::string folded_path;   // canonical host path in capitals, for a file not yet there
};

std::optional<FileIdentity> file_identity(std::string_view dos_name);
bool same_file(std::string_view a, std::string_view b);

}  // namespace platform
