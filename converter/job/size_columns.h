// The size columns of a converted entry as the table row, the conversion
// progress and the listing show them: the actual size as "%02x%04xh" (bits
// 16-23, bits 0-15), the allocated size as "    %04xh" and, for a data file
// only, the size increment as "         %04xh".
#pragma once

#include <string>

#include "converter/job/conversion_job.h"

namespace orvel {

std::string size_columns(const ComponentEntry& entry);

}  // namespace orvel
