/*
 * Gives a name a comparable identity: the device and inode pair when stat succeeds, otherwise its
 * canonical host path with ASCII letters in capitals. Ids outrank paths, which same_file compares
 * only when neither name has an id.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/dos_names.h"

namespace platform {
namespace {

std::string folded(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return text;
}

}  // namespace

std::optional<FileIdentity> file_identity(std::string_view dos_name) {
  FileIdentity identity;
  auto path = host_path_for_new(dos_name);  // the existing file's path when there is one
  if (!path) return std::nullopt;
  struct stat status {};
  if (::stat(path->c_str(), &status) == 0) {
    identity.id = FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return identity;
  }
  std::error_code ignored;
  identity.folded_path = folded(std::filesystem::weakly_canonical(*path, ignored).string());
  return identity;
}

bool same_file(std::string_view a, std::string_view b) {
  auto identity_a = file_identity(a);
  auto identity_b = file_identity(b);
  if (!identity_a || !identity_b) return false;
  // An empty id never equals a set one, so a name with a file and a name without one differ
  // whatever their paths.
  if (identity_a->id || identity_b->id) return identity_a->id == identity_b->id;
  return identity_a->folded_path == identity_b->folded_path;
}

}  // namespace platform
