// Writing MDS files: the records of one component (RAM directory record,
// contents records, ROM directory entry), the end record, and the assembly of
// the ROM MDS files from NAME.MDR and NAME.IMP once every component is done.
#pragma once

#include <cstdint>

#include "converter/job/conversion_job.h"
#include "platform/dos.h"

namespace orvel {

// Type 03 record of entry `index`, then "**", its dev_name and CR LF.
// A failed write sets error_code 7 and returns false.
bool write_ram_directory_record(ConversionJob& job, int index, platform::Handle output);

// Reads actual_size bytes of the prepared input from its current position and
// writes them as data records, computing data_sum. RAM records start at
// address 0000 for every component; ROM records continue at the image offset
// paras_used * 16, wrap from 7FF0h to 0000h (the next 32 KB file) and are
// always 16 bytes long, zero-filled at the end. Sets error_code 6 when the
// input cannot be read (or ends early), 7 when a write fails.
bool write_contents_records(ConversionJob& job, int index, platform::Handle input,
                            platform::Handle output);

// The raw 16-byte ROM directory entry of `index`, appended to NAME.MDR; its
// contents start at paras_used - allocated_paras. A failed write sets error_code 7.
bool append_rom_directory_entry(ConversionJob& job, int index, platform::Handle directory_file);

// The end record and the closing 1Ah. A failed write is fatal (error 7).
void write_end_record(ConversionJob& job, platform::Handle output);

// Builds the ROM MDS files from NAME.MDR and NAME.IMP (both rewound here):
// header and directory into temporary output file 1 (already open as
// `output`), the contents records split 32 KB per file; every file but the
// last gets its end record and is closed here. Returns the handle of the last
// output file, still open. Read errors are fatal with 6, write errors with 7,
// a temporary file that cannot be created with 10.
platform::Handle finish_rom_files(ConversionJob& job, platform::Handle output);

}  // namespace orvel
