/*
 * Builds each folder name from the process id and a running count, so instances in one process get
 * different folders.
 */
#include "platform/scratch_folder.h"

#include <unistd.h>

#include <string>

namespace platform {

ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path()) {
  static int serial = 0;
  path_ = std::filesystem::temp_directory_path() /
          ("kit-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // Filesystem errors land here instead of being thrown from the destructor.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform
