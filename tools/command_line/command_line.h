// tools/command_line/command_line.h - the command line of the kit's own tools
// (mdsinfo, hhsim, bastok, dosrun), one convention for all of them:
//
//   -h, --help   the usage, the options and the exit codes on standard output; exit 0
//   --version    "NAME VERSION (orvel kit)" on standard output; exit 0
//   a wrong command line: "NAME: problem", the usage lines and a pointer to --help
//   on standard error; exit with the tool's usage error code
//
// A tool describes itself once in a ToolHelp; the same table of options serves the
// parser and --help, so the two cannot disagree. Options may stand anywhere among
// the operands (unless options_end_at_first_operand), an option's value follows as
// the next argument or after "=", "--" ends the options and a lone "-" is an operand.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::tools {

struct Option {
  std::string_view name;      // "--script"
  std::string_view argument;  // the value's name in the help ("SCRIPT"); empty for a flag
  std::string_view meaning;   // for --help; a line feed starts a further line
};

struct ExitCode {
  std::string_view code;  // "0", or a range such as "1-9"
  std::string_view meaning;
};

struct ToolHelp {
  std::string_view name{};
  std::vector<std::string_view> usage{};  // each form after the tool's name
  std::string_view summary{};           // what the tool does, one or two lines
  std::vector<Option> options{};        // the tool's own; --help and --version are added
  std::string_view details{};           // more for --help (commands, say); may be empty
  std::vector<ExitCode> exit_codes{};
  int usage_error = 2;  // the exit code of a wrong command line
  // dosrun: everything after the program's name belongs to the program it runs.
  bool options_end_at_first_operand = false;
};

struct CommandLine {
  // Set when the tool is to end at once with this code (after --help, --version
  // or a wrong command line, all reported already); the rest is then empty.
  std::optional<int> exit_now;
  std::vector<std::pair<std::string_view, std::string>> options;  // name and value, as given
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value given last for the option, if it was given.
  std::optional<std::string> value(std::string_view name) const;
};

CommandLine parse_command_line(const ToolHelp& tool, int argc, const char* const* argv,
                               std::ostream& out, std::ostream& err);
// With the process's standard output and standard error.
CommandLine parse_command_line(const ToolHelp& tool, int argc, const char* const* argv);

// For what the parser cannot see (a missing operand, two options that exclude each
// other): reports the problem as a wrong command line and returns the usage error code.
int usage_error(const ToolHelp& tool, std::string_view problem, std::ostream& err);
int usage_error(const ToolHelp& tool, std::string_view problem);

std::string help_text(const ToolHelp& tool);
// The kit's version, as its build names it ("1.8.0").
std::string_view kit_version();

}  // namespace kit::tools
