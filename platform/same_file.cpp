#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos_names.h"

namespace platform {
namespace {

std::optional<std::string> host_path(std::string_view name) {
  if (auto existing = host_path_for_existing(name)) return existing;
  return host_path_for_new(name);
}

std::string folded(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return text;
}

}  // namespace

bool same_file(std::string_view a, std::string_view b) {
  auto path_a = host_path(a);
  auto path_b = host_path(b);
  if (!path_a || !path_b) return false;
  struct stat stat_a {}, stat_b {};
  if (::stat(path_a->c_str(), &stat_a) == 0 && ::stat(path_b->c_str(), &stat_b) == 0)
    return stat_a.st_dev == stat_b.st_dev && stat_a.st_ino == stat_b.st_ino;
  // DOS names ignore case: a file not yet created would be found again under
  // either spelling once it exists.
  std::error_code ignored;
  return folded(std::filesystem::weakly_canonical(*path_a, ignored).string()) ==
         folded(std::filesystem::weakly_canonical(*path_b, ignored).string());
}

}  // namespace platform
