// platform/dos_names.h - maps DOS file names onto host paths.
//
//   host_path_for_existing(name)  the host path of an existing file or folder, found
//                                 whatever the case of each component; nullopt if none
//   host_path_for_new(name)       the host path under which `name` is to be created:
//                                 the existing file if one matches, else the name in
//                                 the case given, inside an existing folder
//
// Backslash and slash both separate components. A leading drive prefix ("A:") stands
// for the current directory, so "A:X" and "C:\WORK\X" both lie below it; a name that
// begins with a separator and has no drive starts at the host root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> host_path_for_existing(std::string_view dos_name);
std::optional<std::string> host_path_for_new(std::string_view dos_name);

}  // namespace platform
