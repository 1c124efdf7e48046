// The size columns of a converted entry as the table row, the conversion
// progress and the listing show them: the actual size as "%02x%04xh" (bits
// 16-23, bits 0-15), the allocated size as "    %04xh" and, for a data file
// only, the size increment as "         %04xh". Built in place, without the
// formatter: the screen and the listing write them for every entry.
#pragma once

#include <cstddef>
#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

struct SizeColumns {
  char text[30];
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
  operator std::string_view() const { return view(); }
};

SizeColumns size_columns(const ComponentEntry& entry);

}  // namespace orvel
