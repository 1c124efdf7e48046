#include "platform/dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/folder_entries.h"

namespace platform {
namespace {

struct SplitName {
  std::string root;  // "" (current directory) or "/"
  std::vector<std::string> components;
};

// "NAME." is DOS's spelling of NAME with an empty extension: the file is NAME.
void drop_empty_extension(std::string& component) {
  // The final dot must also be the first, so "SUB." becomes "SUB" while "..", "A.B." and a lone
  // "." stay as they are.
  if (component.size() > 1 && component.back() == '.' && component.find('.') == component.size() - 1)
    component.pop_back();
}

std::optional<SplitName> split_dos_name(std::string_view name) {
  SplitName split;
  if (name.size() >= 2 && name[1] == ':') {
    // In "C:\SUB\X" the backslash after the prefix yields an empty component, which the loop
    // drops, so root stays "" and the path is relative.
    name.remove_prefix(2);  // the drive is the current directory, its root included
  } else if (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
    split.root = "/";
  }
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      drop_empty_extension(current);
      if (!current.empty()) split.components.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is cleared before it collects the next
      // component.
      current.clear();
    } else if (c == '\0') {
      // c_str() calls would end at the NUL and reach a different, shorter name.
      return std::nullopt;
    } else {
      current += c;
    }
  }
  // "", "A:" and "SUB\" are refused here. Callers rely on it: after success components has at
  // least one entry, so back() is valid.
  if (current.empty()) return std::nullopt;  // a name must end in a file name
  drop_empty_extension(current);
  split.components.push_back(std::move(current));
  return split;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as an existing entry;
  // is_directory uses stat, so a link to a folder can be walked through.
  return ::lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only ASCII letters are folded, independent of the locale; other bytes must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// The entry of `folder` named `name` in any case: the exact spelling when it exists,
// otherwise the first match in byte order, so the choice never depends on the
// directory's internal order.
std::optional<std::string> find_in_folder(const std::string& folder, const std::string& name) {
  if (name == "." || name == "..") return join(folder, name);
  std::string exact = join(folder, name);
  if (exists(exact)) return exact;
  const std::vector<std::string>* entries = folder_entries(folder);
  if (!entries) return std::nullopt;
  const std::string* best = nullptr;
  for (const std::string& candidate : *entries)
    if (equal_ignoring_case(candidate, name) && (!best || candidate < *best)) best = &candidate;
  if (!best) return std::nullopt;
  return join(folder, *best);
}

std::optional<std::string> resolve_folder(const SplitName& split) {
  std::string path = split.root;
  // Stops before the last component, which the caller looks up itself; for a single component the
  // result is just the root.
  for (std::size_t i = 0; i + 1 < split.components.size(); ++i) {
    auto next = find_in_folder(path, split.components[i]);
    if (!next || !is_directory(*next)) return std::nullopt;
    path = *next;
  }
  return path;
}

}  // namespace

std::optional<HostName> find_host_name(std::string_view dos_name) {
  auto split = split_dos_name(dos_name);
  if (!split) return std::nullopt;
  auto folder = resolve_folder(*split);
  if (!folder) return std::nullopt;
  if (auto existing = find_in_folder(*folder, split->components.back())) return HostName{std::move(*existing), true};
  return HostName{join(*folder, split->components.back()), false};
}

std::optional<std::string> host_path_for_existing(std::string_view dos_name) {
  auto found = find_host_name(dos_name);
  if (!found || !found->exists) return std::nullopt;
  return std::move(found->path);
}

std::optional<std::string> host_path_for_new(std::string_view dos_name) {
  auto found = find_host_name(dos_name);
  if (!found) return std::nullopt;
  return std::move(found->path);
}

std::optional<std::string> host_path_as_spelled(std::string_view dos_name) {
  // Most names a run opens are a file of the current folder: no drive, no folder.
  if (!dos_name.empty() && dos_name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos) {
    std::string path(dos_name);
    drop_empty_extension(path);
    return path;
  }
  auto split = split_dos_name(dos_name);
  if (!split) return std::nullopt;
  std::string path = split->root;
  for (const std::string& component : split->components) path = join(path, component);
  return path;
}

}  // namespace platform
