// cpusuite: runs a folder of the hardware-captured 8086 single-instruction
// tests on the kit's 8088 and prints the table per opcode. Its command line and
// exit codes are in `help` below (cpusuite --help).
#include <exception>
#include <filesystem>
#include <iostream>

#include "platform/cpu/cpu_suite.h"
#include "platform/standard_output.h"
#include "tools/command_line/command_line.h"

namespace {

const kit::tools::ToolHelp help{
    .name = "cpusuite",
    .usage = {"FOLDER"},
    .summary = "Runs every XX.json.gz and XX.R.json.gz of FOLDER (a v1 folder of the SingleStepTests 8086\n"
               "suite, with its metadata.json) on the kit's 8088 and prints, per opcode, the tests that\n"
               "pass (registers, memory, flags under the suite's mask), those whose flags all agree and\n"
               "those whose clock count equals the suite's cycle count, then the totals by status.",
    .exit_codes = {{"0", "every test of a documented, alias, undocumented or ESC form passes"},
                   {"1", "some such test differs (the first difference of each opcode is shown)"},
                   {"2", "a wrong command line, or a folder or file that cannot be read"}},
};

// Checks run from cheap to costly: the command line, then the folder's metadata.json, then the
// tests themselves. Only a finished run can end with 0 or 1.
int run(int argc, char** argv) {
  const kit::tools::CommandLine line = kit::tools::parse_command_line(help, argc, argv);
  // This asks whether a code is present, not whether it is nonzero: --help sets exit_now to 0 and
  // must end the program here too.
  if (line.exit_now) return *line.exit_now;
  if (line.operands.size() != 1) return kit::tools::usage_error(help, "one FOLDER is needed");
  const std::filesystem::path folder = line.operands[0];
  // A mistyped folder is reported here in plain words, before any test file is looked for.
  if (!std::filesystem::is_regular_file(folder / "metadata.json")) {
    std::cerr << "cpusuite: " << folder.string() << " has no metadata.json: not a folder of the suite\n";
    return 2;
  }
  try {
    // print_report's result picks between 0 and 1, so a differing test is a normal outcome and not
    // an exception.
    return kit::cpu::suite::print_report(kit::cpu::suite::run_folder(folder), std::cout) ? 0 : 1;
  } catch (const std::exception& e) {
    // An exception from reading or running ends with 2, which keeps it apart from the 1 of a
    // differing test.
    std::cerr << "cpusuite: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

// run() is evaluated as an argument, so the report has been written before finish_standard_output
// starts.
int main(int argc, char** argv) { return platform::finish_standard_output("cpusuite", run(argc, argv), 2); }
