// converter/app/command_line.h - the converter's command line.
//
//   split_command_tail(tail)           the argument vector: an empty program-name slot,
//                                      then the first 16 blank-separated words
//   resolve_start_request(job, arg)    checks the one argument and turns it into a
//                                      StartRequest, filling job.output_names[0] and
//                                      job.command_line_name; on a name error prints
//                                      message 19, 20 or 26 and returns nullopt
//   print_usage()                      the two usage lines (the second without line end)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/job/conversion_job.h"

namespace orvel {

inline constexpr std::size_t command_tail_max = 126;
inline constexpr std::size_t argument_word_max = 16;

enum class StartKind {
  command_file_run,               // orvel @NAME: unattended, from NAME.CMD
  interactive_from_command_file,  // orvel NAME with NAME.CMD present: pre-filled screen
  interactive_on_mds,             // orvel NAME: output file 1 is NAME.MDS (may not exist)
};

struct StartRequest {
  StartKind kind;
  // The command file name as typed (without "@") for the first two kinds; the MDS
  // file name (output file name 1) for the third.
  std::string name;
};

std::vector<std::string> split_command_tail(std::string_view tail);
std::optional<StartRequest> resolve_start_request(ConversionJob& job, std::string_view argument);
void print_usage();

}  // namespace orvel
