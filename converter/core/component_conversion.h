// Converting one entry of the component table into records of the MDS file
// being built: checks of the development system file, the contents to carry
// (the whole file, the load image of a development-system EXE file, or the
// compiled program of a BASIC component), sizes, the fit check, then the
// directory record or entry and the contents records. The sizes are printed in
// the entry's table row.
#pragma once

#include <cstdint>

#include "converter/core/conversion_job.h"
#include "platform/dos.h"

namespace orvel {

// Converts entry `index` into `output` (temporary output file 1 for a RAM MDS
// file, NAME.IMP for a ROM). Returns true on success; on failure error_code is
// set and the input is closed. `after_last_good` receives the output position
// reached after a success (the point the driver cuts back to after a failure).
bool convert_entry(ConversionJob& job, int index, platform::Handle output,
                   std::uint32_t& after_last_good);

// The error code for a compiler result code; 0 for "create failed" (3, 4).
std::int16_t basic_result_error(int result);

// True when `dev_name` names one of the files this run writes: an output file,
// a temporary output file, NAME.MDR, NAME.IMP or the listing (temporary or final).
bool is_file_of_this_run(const ConversionJob& job, std::string_view dev_name);

}  // namespace orvel
