// The second half of the converter's main routine: one complete run for the
// start request. Loads the job (command file, or an MDS file read back), draws
// the screen, creates the temporary ROM files, runs the conversion driver and
// leaves the terminal as it found it. Returns the exit code 0; every failure
// on the way ends through the fatal exit.
//
// Interactive runs go through the menu, the output-name dialogue and the
// handheld-name pass; so does an unattended run whose command file lists more
// component files than the MDS directory holds.
#pragma once

#include "converter/app/command_line.h"
#include "converter/job/conversion_job.h"

namespace orvel {

int run_sequence(ConversionJob& job, const StartRequest& request);

}  // namespace orvel
