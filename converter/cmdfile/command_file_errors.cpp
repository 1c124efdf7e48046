/*
 * Turns message numbers into text and decides what an error costs. In interactive mode a shared
 * flag is set and control returns to the reader, which must then cope with the bad field itself;
 * otherwise the message is printed and the program ends.
 */
#include "converter/cmdfile/command_file_errors.h"

#include <array>

#include "converter/cmdfile/command_file.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"

namespace orvel {
namespace {

// Indexed by message number; 10 is not used.
constexpr std::array<std::string_view, 24> messages{
    "First line of command file must be RAM or ROM",
    "ROM size must be 32, 64, 96 or 128",
    "Illegal output file name",
    "Directory number must be 1-4 for 32 KB ROM",
    "Information for \"%s\" is in illegal format",
    "Illegal development system file name \"%s\"",
    "Illegal handheld file name for \"%s\"",
    "Allocated size for \"%s\" must be 0-FFFFh and not less than actual size",
    "Size increment for \"%s\" must be 0-FFFFh",
    "File type for \"%s\" must be A, B, D or H",
    "",
    "The number of component files exceeds %d",
    "Duplicate handheld file name \"%s\"",
    "Handheld file name \"%s\" must begin with a letter",
    "Handheld file name \"%s\" must be alphanumeric",
    "Illegal handheld file name \"%s\"",
    "Development system file name is longer than %d characters",
    "There are no component files",
    "Handheld file name \"%s\" is longer than 4 characters",
    "Directory number must be 1-3 for 64 KB ROM",
    "Directory number must be 1-2 for 96 KB ROM",
    "Directory number must be 1 for 128 KB ROM",
    "Missing development system file name for \"%s\"",
    "The number of component files exceeds %d",
};

}  // namespace

// The enumerator's value is the table index, so both must keep the same order; the empty slot 10
// keeps too_many_files at 11.
std::string_view command_file_message(CommandFileMessage message) {
  return messages[static_cast<std::size_t>(message)];
}

// Errors only ever set this flag, so read_command_file clears it before each interactive read.
bool& command_file_error_flag() {
  static bool flag = false;
  return flag;
}

void report_command_file_error(ConversionJob& job, CommandFileMessage message, const FormatArg& argument) {
  if (job.run_mode == RunMode::interactive) {
    command_file_error_flag() = true;
    return;
  }
  std::string text = format_text("%s\n", error_message(errors::illegal_command_file));
  // The argument is passed even for texts without a placeholder, where callers leave it at the
  // default 0.
  text += format_list(command_file_message(message), {argument});
  text += format_text("\n");
  console().write(text);
  fatal_exit(job);
}

}  // namespace orvel
