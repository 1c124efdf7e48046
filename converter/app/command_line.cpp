/*
 * Turns the raw command tail into words and the one argument into a decision on how the run
 * starts. An argument with "@" goes to the unattended path; any other is tried as a command file
 * first and, failing that, becomes the name of the first output file. Both paths record what was
 * typed in the job, and a refused name is reported on the console and gives nullopt.
 */
#include "converter/app/command_line.h"

#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/job/names.h"

namespace orvel {
namespace {

// The argument is looked at as far as the fields it is copied into reach.
constexpr std::size_t argument_copy_max = command_line_name_max;
constexpr std::size_t output_copy_max = output_name_max;  // taken as output file name 1

// "NAME.MDS" (also "NAME.MDS.", "NAME.MDS:"): the argument names the MDS file itself.
bool names_mds_file(std::string_view upper) {
  std::size_t dot = upper.rfind('.');
  if (dot == std::string_view::npos || upper.substr(dot + 1, 3) != "MDS") return false;
  // Three matching letters after the dot guarantee that this index is at most the length, so the
  // character is read only when there is one. For "PROG.MDS:" the dot is at 4 and the colon at 8.
  std::size_t after = dot + 4;
  return after == upper.size() || upper[after] == '.' || upper[after] == ':';
}

// Expects the leading "@" to be present, as resolve_start_request has checked; substr(1) drops it.
std::optional<StartRequest> resolve_command_file_run(ConversionJob& job, std::string_view argument) {
  std::string_view name = argument.substr(1);
  if (name.substr(0, argument_copy_max).size() > base_name_max) {
    print(console(), error_message(errors::command_file_name_too_long), name);
    return std::nullopt;
  }
  job.command_line_name.assign(name);
  return StartRequest{StartKind::command_file_run, std::string(name)};
}

std::optional<StartRequest> resolve_interactive_run(ConversionJob& job, std::string_view argument) {
  std::string_view copy = argument.substr(0, std::min(argument.size(), argument_copy_max));
  job.command_line_name.assign(copy);
  // Capitals are used only for the lookup; the request and the job keep the name as typed. An
  // overlong name or an MDS name skips the lookup and goes on to the output name checks.
  if (copy.size() <= base_name_max && !names_mds_file(to_upper_ascii(copy))) {
    std::string command_file = build_name(to_upper_ascii(copy), Extension::cmd);
    auto& dos = platform::dos();
    // The open only tests that the file exists, so the handle is closed again at once.
    if (auto handle = dos.open(command_file, platform::Access::read)) {
      dos.close(*handle);
      return StartRequest{StartKind::interactive_from_command_file, std::string(copy)};
    }
  }
  std::string_view typed = argument.substr(0, std::min(argument.size(), output_copy_max));
  // Only the part before the first dot counts towards the limit; without a dot, find gives npos
  // and the whole name is measured.
  if (typed.substr(0, typed.find('.')).size() > base_name_max) {
    print(console(), error_message(errors::file_name_too_long), argument);
    return std::nullopt;
  }
  job.output_names[0].assign(build_name(typed, Extension::mds));
  // The check runs on the completed name in the job, so after a refusal the illegal name is still
  // in that slot.
  if (!is_legal_file_name(job.output_names[0])) {
    print(console(), error_message(errors::illegal_output_file_name_named), argument);
    return std::nullopt;
  }
  return StartRequest{StartKind::interactive_on_mds, std::string(job.output_names[0].view())};
}

}  // namespace

std::vector<std::string> split_command_tail(std::string_view tail) {
  tail = tail.substr(0, std::min(tail.size(), command_tail_max));
  std::vector<std::string> arguments{std::string{}};
  std::size_t pos = 0;
  // The empty program-name slot is counted in size(), so "<=" admits 16 words after it. Further
  // words are dropped silently.
  while (arguments.size() <= argument_word_max) {
    pos = tail.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = tail.find(' ', pos);
    if (end == std::string_view::npos) end = tail.size();
    arguments.emplace_back(tail.substr(pos, end - pos));
    pos = end;
  }
  return arguments;
}

std::optional<StartRequest> resolve_start_request(ConversionJob& job, std::string_view argument) {
  if (argument.starts_with('@')) return resolve_command_file_run(job, argument);
  return resolve_interactive_run(job, argument);
}

void print_usage() {
  print(console(), "Usage: orvel <file name>\n       orvel @<command file name>");
}

}  // namespace orvel
