// platform/dos_names.h - maps DOS file names onto host paths.
//
//   host_path_for_existing(name)  the host path of an existing file or folder, found
//                                 whatever the case of each component; nullopt if none
//   host_path_for_new(name)       the host path under which `name` is to be created:
//                                 the existing file if one matches, else the name in
//                                 the case given, inside an existing folder
//   find_host_name(name)          both at once: the path for_new gives, and whether
//                                 it is an existing file or folder
//   host_path_as_spelled(name)    the host path with every component in the case given,
//                                 looked up nowhere. When a file is there under it, it is
//                                 also what host_path_for_existing finds (an exact spelling
//                                 wins), so a caller may try it first and spare the lookup
//
// Backslash and slash both separate components; a component "NAME." is NAME (an empty
// extension, as on DOS). A leading drive prefix ("A:") stands for the current
// directory, so "A:X" and "C:\WORK\X" both lie below it; a name that begins with a
// separator and has no drive starts at the host root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> host_path_for_existing(std::string_view dos_name);
std::optional<std::string> host_path_for_new(std::string_view dos_name);

struct HostName {
  std::string path;
  bool exists = false;
};
std::optional<HostName> find_host_name(std::string_view dos_name);

std::optional<std::string> host_path_as_spelled(std::string_view dos_name);

}  // namespace platform
