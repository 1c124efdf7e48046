// The fatal errors of a conversion: a message of the error table, shown by the
// fatal exit (which removes the run's temporary files and exits with 1).
#pragma once

#include <string_view>

#include "converter/core/conversion_job.h"
#include "converter/core/error_table.h"
#include "converter/screen/terminal.h"

namespace orvel {

[[noreturn]] inline void fatal_error(ConversionJob& job, int code) {
  fatal_exit(job, error_message(code));
}

// For the messages that name a file ("... file "%s" ...").
[[noreturn]] inline void fatal_error(ConversionJob& job, int code, std::string_view name) {
  fatal_exit_formatted(job, error_message(code), name);
}

}  // namespace orvel
