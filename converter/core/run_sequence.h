// The second half of the converter's main routine: one complete run for the
// start request. Loads the job (command file, or an MDS file read back), draws
// the screen, creates the temporary ROM files, runs the conversion driver and
// leaves the terminal as it found it. Returns the exit code 0; every failure
// on the way ends through the fatal exit.
//
// The interactive paths (menu, output-name dialogue, handheld-name pass) come
// in at run_interactive_dialogue(); a command file whose component count does
// not fit ends at count_check_failed().
#pragma once

#include "converter/core/command_line.h"
#include "converter/core/conversion_job.h"

namespace orvel {

int run_sequence(ConversionJob& job, const StartRequest& request);


}  // namespace orvel
