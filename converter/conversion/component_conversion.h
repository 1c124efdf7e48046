// Converting one entry of the component table into records of the MDS file
// being built: checks of the development system file, the contents to carry
// (the whole file, the load image of a development-system EXE file, or the
// compiled program of a BASIC component), sizes, the fit check, then the
// directory record or entry and the contents records. The driver reports the
// entry's sizes or its error.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/job/conversion_job.h"
#include "platform/dos.h"

namespace orvel {

// The files of this run that exist while the components are read: the output
// files (about to be replaced), temporary output file 1, NAME.MDR and NAME.IMP
// (growing). A component that is one of them is refused.
class RunFiles {
 public:
  // Takes the files' ids once, after the temporary files are created and before
  // the first component is read.
  explicit RunFiles(const ConversionJob& job);
  // Whether the open component file `input` is one of them.
  bool contains(platform::Handle input) const;

 private:
  std::vector<platform::FileId> files_;
};

// Converts entry `index` into `output` (temporary output file 1 for a RAM MDS
// file, NAME.IMP for a ROM). Returns true on success; on failure error_code is
// set and the input is closed. A component that is one of `run_files` is
// refused as an illegal file name. `after_last_good` receives the output position
// reached after a success (the point the driver cuts back to after a failure).
bool convert_entry(ConversionJob& job, int index, platform::Handle output, const RunFiles& run_files,
                   std::uint32_t& after_last_good);

// The error code for a compiler result code; 0 for "create failed" (3, 4).
std::int16_t basic_result_error(int result);

}  // namespace orvel
