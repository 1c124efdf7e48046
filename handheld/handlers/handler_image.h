#pragma once
// The handler images as the build made them (build/bin), for the tests that
// run them in the simulator: the load module, from the image's offset 0.

#include "platform/handheld/exe_image.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit::handheld {

inline const std::vector<uint8_t>& handler_image(const std::string& exe) {
  static std::map<std::string, std::vector<uint8_t>> images;
  auto it = images.find(exe);
  if (it == images.end()) {
    const char* build = std::getenv("KIT_BUILD_DIR");
    if (!build) throw std::runtime_error("KIT_BUILD_DIR is not set");
    it = images.emplace(exe, exe_load_module(read_binary_file(std::string(build) + "/bin/" + exe))).first;
  }
  return it->second;
}

}  // namespace kit::handheld
