// converter/app/start_up.h - the entry of the converter.
//
//   start_up(tail, job, run)       the whole program: DOS version check, argument
//                                  vector, main routine; returns the exit code
//   main_routine(args, job, run)   break handler, sign-on, job set-up, the argument
//                                  checks, then `run` with the start request
//
// RunSequence is the second half of the main routine, which loads and converts the
// job; it is passed in so that the entry can be tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/app/command_line.h"
#include "converter/job/conversion_job.h"
#include "converter/job/sign_on.h"

namespace orvel {

using RunSequence = int (*)(ConversionJob& job, const StartRequest& request);

int main_routine(const std::vector<std::string>& arguments, ConversionJob& job, RunSequence run);
int start_up(std::string_view command_tail, ConversionJob& job, RunSequence run);

}  // namespace orvel
