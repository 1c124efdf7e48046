// bastok: tokenized BASIC program files for the kit's tests and examples. Its
// commands and exit codes are in `help` below (bastok --help).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "converter/basic/compile.h"
#include "converter/job/names.h"
#include "formats/basic_listing.h"
#include "platform/dos.h"
#include "platform/input_file.h"
#include "platform/standard_output.h"
#include "tools/bastok/bht_dump.h"
#include "tools/command_line/command_line.h"
#include "tools/output_files/output_files.h"

namespace {

// A compiled program runs in the handheld's memory, 1 MB at the most; a listing
// of a program that large is far below 16 MB. Either limit keeps a wrong input (a
// device, an endless pipe) from being held whole.
constexpr platform::InputLimit largest_listing{16u << 20, "far more than a program the handheld can hold"};
constexpr platform::InputLimit largest_compiled{1u << 20, "more than the handheld's memory holds"};

// `contents` is changed only on success. An InputError is reported here, so a caller that gets
// false has only to return its exit code.
bool read_file(const std::string& path, platform::InputLimit limit, std::string& contents) {
  try {
    contents = platform::read_input_file(path, limit);
    return true;
  } catch (const platform::InputError& e) {
    std::cerr << "bastok: " << e.what() << "\n";
    return false;
  }
}

// Runs the compiler as the converter does, then gives the map its final name,
// NAME.BMP, and says what the result code means for these files.
int compile_program(const std::string& dev_name, const std::string& handheld_name) {
  using orvel::basic::CompileResult;
  // An upper-case copy for the names of the results; dev_name stays as typed for the compiler and
  // the messages. The cast keeps toupper defined for characters that are negative as char.
  std::string name = dev_name;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string code = orvel::build_name(name, orvel::Extension::bht);
  const std::string temporary_map = orvel::build_name(name, orvel::Extension::temp_map);
  const std::string map = orvel::build_name(name, orvel::Extension::bmp);
  const CompileResult result = orvel::basic::compile(dev_name, handheld_name);
  // Only these two results leave a finished map to rename. A program with errors needs it as much
  // as a good one, since the map is where its errors are listed.
  if (result == CompileResult::success || result == CompileResult::program_errors) {
    // A DOS rename does not replace an existing file, so the map of an earlier run has to go
    // first. The outcome is ignored because there may be no such map.
    platform::dos().remove(map);
    if (!platform::dos().rename(temporary_map, map)) {
      std::cerr << "bastok: the map " << temporary_map << " could not be renamed to " << map << "\n";
      // The compiled program may already be written at this point, yet the run counts as failed,
      // because the map is not under the name the user is told to look for.
      return static_cast<int>(CompileResult::map_write_failed);
    }
  }
  std::string meaning;
  switch (result) {
    case CompileResult::success:
      meaning = "success: " + code + " and the map " + map + " written";
      break;
    case CompileResult::reopen_failed:
      meaning = "the input " + name + " could not be opened again";
      break;
    // One result code stands for three causes, so the checks are repeated to name the right one.
    // good.txt can be opened, and without the name check first its message would blame the output
    // file. The 20 characters include the extension.
    case CompileResult::create_failed:
      // The compiler's checks, in its order: the name, the input, the output.
      if (name.size() > 20 || !name.ends_with(".BAS")) {
        meaning = dev_name + " is not a .BAS name of at most 20 characters";
      } else if (const auto input = platform::dos().open(name, platform::Access::read)) {
        // The input was opened only to see whether it can be; the handle is given back before the
        // message is chosen.
        platform::dos().close(*input);
        meaning = code + " could not be created";
      } else {
        meaning = "the input " + dev_name + " cannot be opened";
      }
      break;
    case CompileResult::map_create_failed:
      meaning = "the map " + temporary_map + " could not be created";
      break;
    case CompileResult::bad_checksum:
      meaning = "the header checksum of " + dev_name + " is wrong";
      break;
    case CompileResult::read_failed:
      meaning = dev_name + " ends before its end markers, or a read failed";
      break;
    case CompileResult::code_write_failed:
      meaning = "writing " + code + " failed";
      break;
    case CompileResult::map_write_failed:
      meaning = "writing the map " + temporary_map + " failed";
      break;
    case CompileResult::program_errors:
      meaning = "the program has errors: see the map " + map;
      break;
  }
  (result == CompileResult::success ? std::cout : std::cerr)
      << "result code " << static_cast<int>(result) << ": " << meaning << "\n";
  // The result code is also the exit code, so a 2 from here equals that of a wrong command line;
  // the printed "result code" line tells the two apart.
  return static_cast<int>(result);
}

// Parser and help text both read this table. No options are listed, so apart from --help and
// --version any option is refused, and the usage error code stays at its default of 2. Designated
// initializers must follow the order of the fields in ToolHelp.
const kit::tools::ToolHelp help{
    .name = "bastok",
    .usage = {"build LISTING OUT.BAS", "dump FILE.BHT", "compile FILE.BAS NAME"},
    .summary = "Tokenized BASIC program files from readable listings, and the compiler on them.",
    .details = "Commands:\n"
               "  build LISTING OUT.BAS   a tokenized program file from a listing (the README tells its form)\n"
               "  dump FILE.BHT           a compiled program file, readable, on standard output\n"
               "  compile FILE.BAS NAME   the compiler: FILE.BHT and the map FILE.BMP, for the handheld name\n"
               "                          NAME; the result code and its meaning on standard output after\n"
               "                          success, on standard error otherwise\n",
    .exit_codes = {{"0", "done (compile: the program compiled)"},
                   {"1", "build, dump: the input is wrong, or a file cannot be read or written"},
                   {"2", "a wrong command line"},
                   {"2-9", "compile: the compiler's result code, which it prints with its meaning"}},
};

int run(int argc, char** argv) {
  const kit::tools::CommandLine line = kit::tools::parse_command_line(help, argc, argv);
  // This has to come before the operands are looked at: they are empty when exit_now is set, and
  // --help would otherwise end as "no command given".
  if (line.exit_now) return *line.exit_now;
  // The count includes the command itself, so build with its two files has 3.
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
    // Written through a temporary, so that a failed write leaves an older program
    // file of that name as it was.
    try {
      kit::tools::write_output_file(line.operands[2], result.bytes);
    } catch (const kit::tools::OutputError& e) {
      std::cerr << "bastok: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "dump" && count == 2) {
    std::string contents;
    if (!read_file(line.operands[1], largest_compiled, contents)) return 1;
    // Conversion to unsigned bytes keeps the values: a char of -1 becomes FFh, as the dump's
    // comparisons of codes need.
    const std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
    // dump_compiled_program accepts damaged input too, so the refusal has to happen here, before
    // anything reaches standard output.
    if (const std::string fault = bastok::not_a_compiled_program(bytes); !fault.empty()) {
      std::cerr << "bastok: " << line.operands[1] << " is not a compiled program file: " << fault << "\n";
      return 1;
    }
    std::cout << bastok::dump_compiled_program(bytes);
    return 0;
  }
  // Both names go on as typed; compile_program reports its own errors and returns the exit code.
  if (command == "compile" && count == 3) return compile_program(line.operands[1], line.operands[2]);
  // Reached when no command matched together with its count. An unknown name is reported as such,
  // and a known one falls through to the message about its arguments.
  if (command != "build" && command != "dump" && command != "compile")
    return kit::tools::usage_error(help, command.empty() ? "no command given" : "unknown command \"" + command + "\"");
  return kit::tools::usage_error(help, "wrong number of arguments for " + command);
}

}  // namespace

// run is evaluated as an argument, so the command has written all its output before
// finish_standard_output starts, and that function's return value becomes the exit code.
int main(int argc, char** argv) { return platform::finish_standard_output("bastok", run(argc, argv), 1); }
