// platform/scratch_folder.h - a fresh folder to work in (tests; kit_platform_testing).
//
//   ScratchFolder here;   creates an empty folder below the temporary folder and makes
//                         it the current directory; at the end of the scope the previous
//                         directory comes back and the folder is removed
#pragma once

#include <filesystem>

namespace platform {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace platform
