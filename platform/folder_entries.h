// platform/folder_entries.h - the entry names of a host folder, for the search of a
// DOS name in any case (dos_names.cpp).
//
//   folder_entries(folder)   every entry name of `folder` ("" is the current folder),
//                            "." and ".." included; nullptr when it cannot be read.
//                            The list stays valid until the next call.
//
// A run searches the same folder many times (a temporary created, an old output
// removed, a new one renamed into its place), and reading a large folder costs far
// more than the rest of such a call. So a folder on a local file system is read
// once and then kept up to date from the kernel's notices of every entry created,
// removed or renamed in it, by this process or any other. A folder elsewhere (a
// network file system, whose remote changes the kernel does not report) is read
// at every call, as is every folder when notices cannot be had.
#pragma once

#include <string>
#include <vector>

namespace platform {

const std::vector<std::string>* folder_entries(const std::string& folder);

}  // namespace platform
