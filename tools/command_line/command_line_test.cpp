// The tools' shared command line: options from one table, --help and --version
// answered, every wrong command line reported the same way.
#include "tools/command_line/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kit::tools::CommandLine;
using kit::tools::ToolHelp;

// The tests below share this table. Its usage_error of 7 comes back both in exit_now and from
// usage_error(), which shows that the code is taken from the table.
const ToolHelp tool{
    .name = "demo",
    .usage = {"[--flag] [--value V] FILE...", "--other"},
    .summary = "Shows the convention.",
    .options = {{"--flag", "", "a flag"}, {"--value", "V", "a value\non two lines"}},
    .details = "Commands:\n  more text\n",
    .exit_codes = {{"0", "done"}, {"1-9", "a failure"}},
    .usage_error = 7,
};

// The parsed line together with the text written to each stream, so that a test can check what was
// said and where.
struct Parsed {
  CommandLine line;
  std::string out, err;
};

Parsed parse(const ToolHelp& help, std::vector<const char*> arguments) {
  // The program's name takes argv[0], as in main. The vector is a copy, so the case it came from
  // stays as it was. No null pointer follows the last argument: the parser has to go by the count.
  arguments.insert(arguments.begin(), "demo");
  std::ostringstream out, err;
  CommandLine line = kit::tools::parse_command_line(help, static_cast<int>(arguments.size()), arguments.data(), out, err);
  return {std::move(line), out.str(), err.str()};
}

TEST(ToolCommandLine, OptionsAndOperandsInAnyOrder) {
  const struct {
    std::vector<const char*> arguments;
    std::vector<std::string> operands;
    std::optional<std::string> value;
    bool flag;
  } cases[] = {
      {{"A", "--flag", "B"}, {"A", "B"}, std::nullopt, true},
      {{"--value", "x", "A"}, {"A"}, "x", false},
      {{"--value=x=y", "--value", "-"}, {}, "-", false},  // the last one counts; a value may be "-"
      {{"--value="}, {}, "", false},
      {{"-", "--", "--flag", "-h"}, {"-", "--flag", "-h"}, std::nullopt, false},
  };
  // In the last case "-" is an operand, while "--" ends the options and is dropped itself, so
  // "--flag" and "-h" after it are plain operands.
  for (const auto& c : cases) {
    const Parsed run = parse(tool, c.arguments);
    EXPECT_FALSE(run.line.exit_now) << run.err;
    EXPECT_EQ(run.line.operands, c.operands);
    // The optional keeps two cases apart: "--value=" gives an empty string, a missing --value
    // gives nullopt.
    EXPECT_EQ(run.line.value("--value"), c.value);
    EXPECT_EQ(run.line.has("--flag"), c.flag);
    // A command line that parses writes nothing to either stream.
    EXPECT_EQ(run.out + run.err, "");
  }
}

TEST(ToolCommandLine, OptionsCanEndAtTheFirstOperand) {
  // A copy, since the shared table must keep the default for the other tests.
  ToolHelp runner = tool;
  runner.options_end_at_first_operand = true;
  // The first --flag is the tool's own. PROG ends the options, so the second --flag and -h are
  // handed on as operands and no help is printed.
  const Parsed run = parse(runner, {"--flag", "PROG", "--flag", "-h"});
  EXPECT_FALSE(run.line.exit_now);
  EXPECT_EQ(run.line.operands, (std::vector<std::string>{"PROG", "--flag", "-h"}));
  EXPECT_TRUE(run.line.has("--flag"));
}

TEST(ToolCommandLine, HelpAndVersionGoToStandardOutputAndEndWell) {
  // The descriptions line up two spaces after the longest name: "-h, --help" has 10 characters, so
  // they start at column 14, and so does the second line of a description.
  const std::string help =
      "Usage: demo [--flag] [--value V] FILE...\n"
      "  or:  demo --other\n"
      "Shows the convention.\n"
      "\n"
      "Options:\n"
      "  --flag      a flag\n"
      "  --value V   a value\n"
      "              on two lines\n"
      "  -h, --help  this help\n"
      "  --version   the kit's version\n"
      "\n"
      "Commands:\n"
      "  more text\n"
      "\n"
      "Exit status:\n"
      "  0    done\n"
      "  1-9  a failure\n";
  for (const char* asked : {"-h", "--help"}) {
    const Parsed run = parse(tool, {"A", "--bogus", asked});  // the first wrong word decides
    EXPECT_EQ(run.line.exit_now, 7);
    const Parsed help_first = parse(tool, {"A", asked, "--bogus"});
    EXPECT_EQ(help_first.line.exit_now, 0);
    EXPECT_EQ(help_first.out, help);
    EXPECT_EQ(help_first.err, "");
    // Operand A came before the help option, yet none is kept once the tool is to exit.
    EXPECT_TRUE(help_first.line.operands.empty());
  }
  const Parsed version = parse(tool, {"--version"});
  EXPECT_EQ(version.line.exit_now, 0);
  EXPECT_EQ(version.out, "demo " + std::string(kit::tools::kit_version()) + " (orvel kit)\n");
  // The comparison above would also hold for an empty version, so that is ruled out here.
  EXPECT_FALSE(kit::tools::kit_version().empty());
}

TEST(ToolCommandLine, AWrongCommandLineIsReportedOnStandardError) {
  // An error shows the usage lines and a pointer to --help, not the whole help text.
  const std::string usage =
      "Usage: demo [--flag] [--value V] FILE...\n"
      "  or:  demo --other\n"
      "'demo --help' tells more\n";
  const struct {
    std::vector<const char*> arguments;
    const char* problem;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"A", "-x=1"}, "unknown option \"-x\""},
      {{"--flag=1"}, "option --flag takes no value"},
      {{"--value"}, "option --value needs V"},
  };
  // For "-x=1" only "-x" is named: the message leaves out the value after '='.
  for (const auto& c : cases) {
    const Parsed run = parse(tool, c.arguments);
    EXPECT_EQ(run.line.exit_now, 7) << c.problem;
    EXPECT_EQ(run.err, "demo: " + std::string(c.problem) + "\n" + usage);
    EXPECT_EQ(run.out, "");
  }
  // A tool that finds a problem after parsing calls usage_error itself and gets the same report
  // and exit code.
  std::ostringstream err;
  EXPECT_EQ(kit::tools::usage_error(tool, "no FILE given", err), 7);
  EXPECT_EQ(err.str(), "demo: no FILE given\n" + usage);
}

}  // namespace
