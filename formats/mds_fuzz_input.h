// formats/mds_fuzz_input.h - one fuzz input as the files of an MDS job, for the fuzz
// targets of the MDS checker and of the handheld simulator's loader: the input is cut
// at every "\f\f"; the first part is file 1, the others are given out in turn, by
// further(), as the further files that a ROM's header names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mds_check.h"

namespace orvel::mdsinfo {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (;;) {
      const std::size_t cut = input.find("\f\f");
      parts_.push_back(input.substr(0, cut));
      if (cut == std::string_view::npos) break;
      input.remove_prefix(cut + 2);
    }
  }
  std::string_view first() const { return parts_[0]; }
  // A reader of the further files from the second part on, each given once.
  FurtherFileReader further() const {
    return [this, given = std::size_t{1}](std::string_view name) mutable -> std::optional<FurtherFile> {
      if (given == parts_.size()) return std::nullopt;
      return FurtherFile{std::string(name), std::string(parts_[given++])};
    };
  }

 private:
  std::vector<std::string_view> parts_;
};

}  // namespace orvel::mdsinfo
