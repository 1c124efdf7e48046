// converter/cmdfile/command_file_errors.h - the command-file reader's messages and how
// an error is reported in each run mode.
//
//   CommandFileMessage          the message numbers
//   command_file_message(m)     the text of message m (a format: some take a %s or %d)
//   report_command_file_error(job, m, argument)
//       command-file mode: prints "Error: illegal command file" and the message with
//       its argument, each with a line end, then ends the program through fatal_exit
//       without a message (exit 1);
//       interactive mode: sets command_file_error_flag() and returns.
#pragma once

#include <string_view>

#include "converter/job/conversion_job.h"
#include "converter/job/format.h"

namespace orvel {

enum class CommandFileMessage : int {
  first_line = 0,
  rom_size = 1,
  output_name = 2,
  directory_number_32 = 3,
  illegal_format = 4,
  dev_name = 5,
  handheld_name = 6,
  allocated_size = 7,
  size_increment = 8,
  file_type = 9,
  too_many_files = 11,
  duplicate_handheld_name = 12,
  handheld_begins_with_digit = 13,
  handheld_not_alphanumeric = 14,
  handheld_unusable = 15,
  dev_name_too_long = 16,
  no_component_files = 17,
  handheld_too_long = 18,
  directory_number_64 = 19,
  directory_number_96 = 20,
  directory_number_128 = 21,
  missing_dev_name = 22,
  too_many_for_rom = 23,
};

std::string_view command_file_message(CommandFileMessage message);

void report_command_file_error(ConversionJob& job, CommandFileMessage message, const FormatArg& argument = 0);

}  // namespace orvel
