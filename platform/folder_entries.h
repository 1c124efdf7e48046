// platform/folder_entries.h - the entry names of host folders, for the search of a
// DOS name in any case (dos_names.cpp).
//
//   folder_entries(folder)    every entry name of `folder` ("" is the current folder),
//                             "." and ".." included; nullptr when it cannot be read.
//                             The list stays valid until the next call here.
//   EntryChange change(path)  brackets a change this process makes to the entry
//   change.made(present)      `path` (a create, a removal, one side of a rename):
//                             made() after it succeeded, with whether the entry is
//                             there now
//
// A run searches the same folder again and again (a temporary created, an old output
// removed, a new one renamed into its place), and reading a large folder costs far
// more than the rest of such a call. So a listing is kept, and used again while the
// folder still shows the very status it had when it was read, which any change to its
// entries alters, whoever makes it. This process's own changes are taken into the
// listing (EntryChange), so they do not make it read again. A listing is read anew
// once it is a second old in any case, and is not kept at all where the folder's
// times might miss a change (older kernels, other file systems).
#pragma once

#include <string>
#include <vector>

namespace platform {

const std::vector<std::string>* folder_entries(const std::string& folder);

class EntryChange {
 public:
  explicit EntryChange(const std::string& path);
  void made(bool present);

 private:
  std::string folder_;
  std::string name_;
  bool kept_ = false;  // the folder's listing was up to date before the change
};

}  // namespace platform
