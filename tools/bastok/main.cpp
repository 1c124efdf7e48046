// bastok: tokenized BASIC program files for the kit's tests and examples. Its
// commands and exit codes are in `help` below (bastok --help).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "converter/basic/compile.h"
#include "formats/basic_listing.h"
#include "platform/input_file.h"
#include "platform/standard_output.h"
#include "tools/bastok/bht_dump.h"
#include "tools/command_line/command_line.h"

namespace {

// A compiled program runs in the handheld's memory, 1 MB at the most; a listing
// of a program that large is far below 16 MB. Either limit keeps a wrong input (a
// device, an endless pipe) from being held whole.
constexpr platform::InputLimit largest_listing{16u << 20, "far more than a program the handheld can hold"};
constexpr platform::InputLimit largest_compiled{1u << 20, "more than the handheld's memory holds"};

bool read_file(const std::string& path, platform::InputLimit limit, std::string& contents) {
  try {
    contents = platform::read_input_file(path, limit);
    return true;
  } catch (const platform::InputError& e) {
    std::cerr << "bastok: " << e.what() << "\n";
    return false;
  }
}

const kit::tools::ToolHelp help{
    .name = "bastok",
    .usage = {"build LISTING OUT.BAS", "dump FILE.BHT", "compile FILE.BAS NAME"},
    .summary = "Tokenized BASIC program files from readable listings, and the compiler on them.",
    .details = "commands:\n"
               "  build LISTING OUT.BAS   a tokenized program file from a listing (the README tells its form)\n"
               "  dump FILE.BHT           a compiled program file, readable, on standard output\n"
               "  compile FILE.BAS NAME   the compiler: FILE.BHT and the map, for the handheld name NAME\n",
    .exit_codes = {{"0", "done (compile: the program compiled)"},
                   {"1", "build, dump: the input is wrong, or a file cannot be read or written"},
                   {"2", "a wrong command line"},
                   {"2-9", "compile: the compiler's result code, which it prints with its meaning"}},
};

int run(int argc, char** argv) {
  const kit::tools::CommandLine line = kit::tools::parse_command_line(help, argc, argv);
  if (line.exit_now) return *line.exit_now;
  const std::size_t count = line.operands.size();
  const std::string command = count == 0 ? "" : line.operands[0];
  if (command == "build" && count == 3) {
    std::string listing;
    if (!read_file(line.operands[1], largest_listing, listing)) return 1;
    bastok::BuildResult result = bastok::build_program(listing);
    if (!result.error.empty()) {
      std::cerr << line.operands[1] << ": " << result.error << "\n";
      return 1;
    }
    std::ofstream out(line.operands[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.bytes.data()),
              static_cast<std::streamsize>(result.bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "bastok: cannot write " << line.operands[2] << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "dump" && count == 2) {
    std::string contents;
    if (!read_file(line.operands[1], largest_compiled, contents)) return 1;
    std::cout << bastok::dump_compiled_program(std::vector<std::uint8_t>(contents.begin(), contents.end()));
    return 0;
  }
  if (command == "compile" && count == 3) {
    static const char* const meanings[] = {
        "success: NAME.BHT and the map NAME.%%B written",
        "",
        "the input could not be opened again",
        "not a .BAS name of at most 20 characters, input not found, or NAME.BHT not created",
        "the map NAME.%%B could not be created",
        "header checksum wrong",
        "the file ends before its end markers, or a read failed",
        "writing NAME.BHT failed",
        "writing the map failed",
        "the program has errors: see the map NAME.%%B",
    };
    auto result = static_cast<int>(orvel::basic::compile(line.operands[1], line.operands[2]));
    std::cout << "result code " << result << ": " << meanings[result] << "\n";
    return result;
  }
  if (command != "build" && command != "dump" && command != "compile")
    return kit::tools::usage_error(help, command.empty() ? "no command given" : "unknown command \"" + command + "\"");
  return kit::tools::usage_error(help, "wrong number of arguments for " + command);
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("bastok", run(argc, argv), 1); }
