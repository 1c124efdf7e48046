// The listing of a conversion, NAME.MMP: output files, MDS kind and ROM
// geometry, one line per component with its handheld name, type, sizes or
// error message, and the summary. CR LF lines.
#pragma once

#include <string>

#include "converter/job/conversion_job.h"

namespace orvel {

// The listing's text for the job as the driver leaves it.
std::string listing_text(const ConversionJob& job);

// Writes the listing under NAME.%%M (a fatal error 10 when it cannot be
// created); the driver renames it to NAME.MMP at the end of the run.
void write_listing(ConversionJob& job);

// "%d component file%s ..." takes "" for exactly one and "s" otherwise.
inline const char* plural(int count) { return count == 1 ? "" : "s"; }

// The summary lines that the listing and the screen share, each ending in CR LF:
// files converted and output files; files that failed.
std::string converted_summary(const ConversionJob& job);
std::string failed_summary(const ConversionJob& job);

}  // namespace orvel
