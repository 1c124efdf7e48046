/*
 * Parses a tool's arguments and prints its help, version and usage errors, all from the ToolHelp
 * the tool passes in. The parser goes through the arguments once and collects options and
 * operands, or stops early with only exit_now set. The caller checks exit_now first, then reads
 * the operands and asks has() and value(). There is no shared state: each result depends on the
 * arguments and the table, whose texts must outlive the CommandLine because option names are views
 * into them.
 */
#include "tools/command_line/command_line.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace kit::tools {

namespace {

// Only rows for the help text. The parser compares with "-h", "--help" and "--version" itself, as
// find_option searches just the tool's own options.
constexpr Option help_option{"-h, --help", "", "this help"};
constexpr Option version_option{"--version", "", "the kit's version"};

std::string spelled(const Option& option) {
  return option.argument.empty() ? std::string(option.name)
                                 : std::string(option.name) + " " + std::string(option.argument);
}

// The GNU form, which help2man turns into the man page's synopsis.
void write_usage_lines(const ToolHelp& tool, std::ostream& out) {
  // Both prefixes are seven characters wide, so the tool's name lines up in every form. An empty
  // form prints the name alone, without a trailing blank.
  for (std::size_t i = 0; i < tool.usage.size(); ++i)
    out << (i == 0 ? "Usage: " : "  or:  ") << tool.name << (tool.usage[i].empty() ? "" : " ") << tool.usage[i]
        << "\n";
}

// Each row's first column padded to the widest; further lines of a meaning start
// under its first.
template <typename Row>
void write_table(const std::vector<Row>& rows, std::ostream& out) {
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.first.size());
  for (const Row& row : rows) {
    // With the widest entry at 10 characters, one of 9 gets 3 blanks and the widest gets 2.
    // Further lines are indented by width + 4: the 2 in front, the column and the gap.
    out << "  " << row.first << std::string(width - row.first.size() + 2, ' ');
    for (char c : row.second) {
      out << c;
      if (c == '\n') out << std::string(width + 4, ' ');
    }
    out << "\n";
  }
}

// Names must match in full; shortened ones are not recognized. The pointer refers into
// tool.options.
const Option* find_option(const ToolHelp& tool, std::string_view name) {
  for (const Option& option : tool.options)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

bool CommandLine::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [name](const auto& given) { return given.first == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  // The loop does not stop at a match, so a later value replaces an earlier one. A flag that was
  // given yields an empty string, a missing option nullopt.
  std::optional<std::string> found;
  for (const auto& [given, value] : options)
    if (given == name) found = value;
  return found;
}

std::string help_text(const ToolHelp& tool) {
  std::ostringstream out;
  write_usage_lines(tool, out);
  out << tool.summary << "\n\nOptions:\n";
  // The first column is built by spelled() and must be owned here; the meanings can stay views
  // into the table.
  std::vector<std::pair<std::string, std::string_view>> options;
  for (const Option& option : tool.options) options.emplace_back(spelled(option), option.meaning);
  options.emplace_back(spelled(help_option), help_option.meaning);
  options.emplace_back(spelled(version_option), version_option.meaning);
  write_table(options, out);
  if (!tool.details.empty()) out << "\n" << tool.details;
  out << "\nExit status:\n";
  std::vector<std::pair<std::string_view, std::string_view>> codes;
  for (const ExitCode& code : tool.exit_codes) codes.emplace_back(code.code, code.meaning);
  write_table(codes, out);
  return out.str();
}

std::string_view kit_version() { return KIT_VERSION; }

// Returns the code as well as printing, so that a caller can report and leave in one statement.
int usage_error(const ToolHelp& tool, std::string_view problem, std::ostream& err) {
  err << tool.name << ": " << problem << "\n";
  write_usage_lines(tool, err);
  err << "'" << tool.name << " --help' tells more\n";
  return tool.usage_error;
}

int usage_error(const ToolHelp& tool, std::string_view problem) { return usage_error(tool, problem, std::cerr); }

CommandLine parse_command_line(const ToolHelp& tool, int argc, const char* const* argv, std::ostream& out,
                               std::ostream& err) {
  CommandLine line;
  // Clears what was parsed so far, so that a caller never sees half a command line next to an exit
  // code.
  auto stop = [&line](int code) {
    line = CommandLine{};
    line.exit_now = code;
    return line;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // An empty argument counts as an operand. Once options have ended everything does, including
    // "-h" and a second "--".
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      line.operands.emplace_back(argument);
      options_ended = options_ended || tool.options_end_at_first_operand;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Takes effect when it is reached: an unknown option before it is reported instead, and as the
    // value of an option before it "-h" is not seen here.
    if (argument == "-h" || argument == "--help") {
      out << help_text(tool);
      return stop(0);
    }
    if (argument == "--version") {
      out << tool.name << " " << kit_version() << " (orvel kit)\n";
      return stop(0);
    }
    const std::size_t equals = argument.find('=');
    // Without "=" the position is npos and substr gives the whole argument. "--help=x" gets this
    // far too and is reported as an unknown option.
    const std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(tool, name);
    if (!option) return stop(usage_error(tool, "unknown option \"" + std::string(name) + "\"", err));
    if (option->argument.empty()) {
      if (equals != std::string_view::npos)
        return stop(usage_error(tool, "option " + std::string(name) + " takes no value", err));
      line.options.emplace_back(option->name, "");
    } else if (equals != std::string_view::npos) {
      // "--script=" gives an empty value, which differs from giving none: the test is for the
      // sign, not for text after it.
      line.options.emplace_back(option->name, std::string(argument.substr(equals + 1)));
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like, even with a leading "-", and ++i keeps
      // it from being parsed again.
      line.options.emplace_back(option->name, argv[++i]);
    } else {
      return stop(usage_error(tool, "option " + std::string(name) + " needs " + std::string(option->argument), err));
    }
  }
  return line;
}

CommandLine parse_command_line(const ToolHelp& tool, int argc, const char* const* argv) {
  return parse_command_line(tool, argc, argv, std::cout, std::cerr);
}

}  // namespace kit::tools
