// One conversion of the whole component table: programs, handler programs and
// BASIC programs first, then data files, each group in table order. Reports its
// progress to a ConversionStatus, cuts a failed component out of the output again,
// finishes the MDS files, writes the listing, reports the summary and only then
// replaces the previous output files (the old MDS file becomes NAME.MBK).
#pragma once

#include <optional>
#include <string>

#include "converter/conversion/conversion_status.h"
#include "converter/job/conversion_job.h"

namespace orvel {

// Before a ROM conversion: refuses a job that names one output file twice
// (the second temporary file would overwrite the first; error 26 with the
// repeated name), then creates NAME.MDR and NAME.IMP new and empty (error 10
// with the name when that is not possible).
void prepare_rom_run(ConversionJob& job);

// Runs the conversion; for a ROM, NAME.MDR and NAME.IMP must have been created
// (job.cleanup). Unrecoverable errors end the program through the fatal exit.
// Returns the name of a file that could not take its place at the very end
// (its new contents stay under the temporary name), or nothing when all did.
std::optional<std::string> convert_job(ConversionJob& job, ConversionStatus& status);

// Where one run's search for the next entry stands: an entry once passed over (picked,
// of no type, or for the first group a data file) is never picked later in the run,
// so each search goes on from where the one before found its entry.
struct ConversionOrder {
  bool data_start_recorded = false;
  int programs_from = 0;  // programs, handler programs and BASIC programs
  int any_from = 0;       // then every entry with a type
};

// The entry to convert next, or -1 when the conversion is complete. Records
// data_start_paras (once) when it turns to the data files.
int next_entry_to_convert(ConversionJob& job, ConversionOrder& order);

}  // namespace orvel
