// converter/screen/handheld_pass.h - the pass over the used table entries after the
// output names: each entry is asked, in its own row, for its handheld file name
// (column 23), its file type (column 33, only for EXE files: "A/D/H? ") and, for a
// data file of a RAM MDS file, its allocated size (column 56) and size increment
// (column 70).
//
//   run_handheld_pass(job)   "Status: Entering handheld names  ", the file count, then
//                            every used entry in table order; unused entries are cleared
//   ask_entry(job, index)    the questions for one entry
#pragma once

#include "converter/job/conversion_job.h"

namespace orvel {

void run_handheld_pass(ConversionJob& job);
void ask_entry(ConversionJob& job, int index);

}  // namespace orvel
