// The kit's own tools as a new user meets them: each answers --help and -h with
// its usage and exit codes, --version with the kit's version, and a wrong
// command line on standard error with its documented exit code.
#include <gtest/gtest.h>

#include <string>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

using kit_test_support::program_path;
using kit_test_support::run_program;

const struct Tool {
  const char* name;
  int usage_error;
} tools[] = {{"mdsinfo", 2}, {"hhsim", 2}, {"bastok", 2}, {"dosrun", 125}, {"cpusuite", 2}};

TEST(ToolHelp, EveryToolAnswersHelpVersionAndAWrongOption) {
  platform::ScratchFolder folder;
  for (const Tool& tool : tools) {
    const auto help = run_program(program_path(tool.name), {"--help"}, folder.path());
    EXPECT_EQ(help.exit_code, 0) << tool.name;
    EXPECT_EQ(help.err, "") << tool.name;
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: ") + tool.name + " ")) << help.out;
    EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  " + std::to_string(tool.usage_error) + " "), std::string::npos)
        << tool.name << ": the usage error's code is documented\n" << help.out;
    EXPECT_EQ(run_program(program_path(tool.name), {"-h"}, folder.path()).out, help.out) << tool.name;

    const auto version = run_program(program_path(tool.name), {"--version"}, folder.path());
    EXPECT_EQ(version.exit_code, 0) << tool.name;
    EXPECT_EQ(version.out, std::string(tool.name) + " " KIT_VERSION " (orvel kit)\n");

    const auto wrong = run_program(program_path(tool.name), {"--no-such-option"}, folder.path());
    EXPECT_EQ(wrong.exit_code, tool.usage_error) << tool.name;
    EXPECT_EQ(wrong.out, "") << tool.name;
    EXPECT_TRUE(wrong.err.starts_with(std::string(tool.name) + ": unknown option \"--no-such-option\"\nUsage: "))
        << wrong.err;
  }
}

}  // namespace
