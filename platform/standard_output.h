// platform/standard_output.h - the end of a tool's run: whether what it wrote to
// standard output arrived.
//
//   finish_standard_output(tool, code, error_code)
//       flushes std::cout and stdout; when anything written to them was lost (a full
//       disk, a closed pipe, /dev/full) says so on standard error ("TOOL: cannot write
//       standard output: <reason>") and returns `error_code`, else `code`: a run whose
//       output was lost has not done its work, whatever it found before
//   note_standard_output_failure()
//       for output written past stdio (a raw write): the next finish reports it
#pragma once

#include <string_view>

namespace platform {

int finish_standard_output(std::string_view tool, int code, int error_code);
void note_standard_output_failure();

}  // namespace platform
