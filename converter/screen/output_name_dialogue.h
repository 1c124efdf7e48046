// converter/screen/output_name_dialogue.h - the output file names, asked for at row 4,
// column 25 after the menu.
//
//   ask_output_names(job)            runs when a description was loaded or a ROM of
//                                    64 KB or more was chosen: "Output file" for one
//                                    output file, "Output file 1" to "Output file 4" for
//                                    several (an unattended run only shows the names:
//                                    show_output_names of main_screen.h)
//   ask_output_name(job, i, label)   one name: "%s [.MDS]: " when none is set (an answer
//                                    is required) or "%s [%s]: " (Enter keeps it); the
//                                    answer gets the extension MDS and must be a legal
//                                    file name, not one of the earlier output files
//                                    (error 27)
#pragma once

#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

void ask_output_names(ConversionJob& job);
void ask_output_name(ConversionJob& job, int index, std::string_view label);

}  // namespace orvel
