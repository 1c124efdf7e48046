// converter/job/fatal_exit.h - the fatal exit of a run and the fatal errors that
// take it.
//
//   fatal_exit(job, message)        closes and removes the run's temporary files and
//                                   empty output files (derived from the job), shows
//                                   the message and exits with 1
//   fatal_exit_formatted(job, f, a) the same with a formatted message (at most 128 chars)
//   fatal_error(job, code [, name]) the fatal exit with a message of the error table
//   install_break_handler(job)      Ctrl-C / break ends the run through fatal_exit("^C")
//   set_fatal_message_shower(show)  how the message is shown. By default it is written
//                                   to the console as it is; the application installs
//                                   the screen's, which also restores the terminal.
#pragma once

#include <optional>
#include <string_view>

#include "converter/job/conversion_job.h"
#include "converter/job/error_table.h"
#include "converter/job/format.h"

namespace orvel {

[[noreturn]] void fatal_exit(ConversionJob& job, std::optional<std::string_view> message = std::nullopt);
[[noreturn]] void fatal_exit_formatted(ConversionJob& job, std::string_view format, const FormatArg& argument);
void install_break_handler(ConversionJob& job);

using FatalMessageShower = void (*)(std::optional<std::string_view> message);
void set_fatal_message_shower(FatalMessageShower show);

[[noreturn]] inline void fatal_error(ConversionJob& job, int code) {
  fatal_exit(job, error_message(code));
}

// For the messages that name a file ("... file "%s" ...").
[[noreturn]] inline void fatal_error(ConversionJob& job, int code, std::string_view name) {
  fatal_exit_formatted(job, error_message(code), name);
}

}  // namespace orvel
