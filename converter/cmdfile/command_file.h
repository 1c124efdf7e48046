// converter/cmdfile/command_file.h - the command file: the text file that describes one
// conversion, read to drive an unattended run or to pre-fill the screen, and written
// back after every conversion started from the screen.
//
//   read_command_file(job, name)   reads NAME.CMD (`name` as typed on the command line,
//                                  without the "@"; its extension is replaced by CMD)
//                                  into the job: MDS kind, ROM size and directory
//                                  number, output names and the component table with
//                                  component_count. How errors end depends on
//                                  job.run_mode, which the caller has set:
//       command-file mode   the first error prints "Error: illegal command file", the
//                           message naming what is wrong, and ends the program through
//                           fatal_exit (exit 1); so when the call returns, the job is
//                           complete and good.
//       interactive mode    errors print nothing: they set command_file_error_flag()
//                           and reading goes on where it can; the entries read so far
//                           stay in the table for the user to correct. The caller
//                           clears the flag and has the screen show the warning (error
//                           43) when it is drawn, and sets its description-loaded flag.
//     In both modes a name that fails the legal file name check (error 29) or a file
//     that cannot be opened (error 33) is printed with a line end and ends the program
//     through fatal_exit (exit 1).
//
//   write_command_file(job)        writes the job as NAME.CMD, NAME taken from
//                                  job.command_line_name: through NAME.%%C, the previous
//                                  NAME.CMD kept as NAME.CBK. A temporary file that cannot
//                                  be created (error 10) or written (error 7) ends the
//                                  program through fatal_exit, which also removes NAME.%%C.
//                                  Called after an interactive conversion only.
//
//   format_command_file(job)       the text write_command_file stores (lines end in CR LF)
#pragma once

#include <string>
#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

void read_command_file(ConversionJob& job, std::string_view typed_name);

// Set by any error while a command file is read in interactive mode.
bool& command_file_error_flag();

void write_command_file(ConversionJob& job);
std::string format_command_file(const ConversionJob& job);

}  // namespace orvel
