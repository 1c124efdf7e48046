// Reading an existing MDS file back into the job (interactive start on an MDS
// file): the MDS kind, the ROM geometry, the other output file names of a ROM
// and the component table are rebuilt from the directory; the contents are
// not kept. An illegal file ends the program through the fatal exit with
// error 3 and the file's name.
#pragma once

#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

enum class MdsReadResult {
  loaded,  // the job was rebuilt from the file
  new_job, // there is no such file (or it was empty): the job starts empty
};

// Reads output file name 1. A missing file is created and deleted again to
// prove that the name can be written (error 10 through the fatal exit if not).
MdsReadResult read_mds_file(ConversionJob& job);

// The decoding proper, on the file's text: false when the text is not a legal
// MDS file. Fills the job's MDS kind, geometry, output names 2-4 and table.
bool decode_mds_into_job(ConversionJob& job, std::string_view text);

}  // namespace orvel
