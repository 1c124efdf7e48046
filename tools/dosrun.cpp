// dosrun: runs an MS-DOS program of the kit on the emulated 8088 with a model
// of the chosen machine's video BIOS.  The program's standard output and
// standard error go to ours, its exit code becomes ours; 125 means the
// program could not be run to its end (`help` below, dosrun --help).

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos_runner/dos_runner.h"
#include "platform/input_file.h"
#include "platform/standard_output.h"
#include "tools/command_line/command_line.h"

namespace {

constexpr int runner_failed = 125;

// No EXE file larger than the PC's conventional memory can be loaded; refusing it
// before it is read keeps a wrong or endless file (a device, a FIFO) from being held.
constexpr platform::InputLimit largest_program{640u << 10, "more than the PC's memory holds"};

const kit::tools::ToolHelp help{
    .name = "dosrun",
    .usage = {"[--machine=MACHINE] [--bios-trace] PROGRAM.EXE [ARGUMENT...]"},
    .summary = "Runs an MS-DOS program of the kit on the emulated 8088, with the video BIOS of the\n"
               "chosen machine. The program's output goes to standard output and standard error; the\n"
               "arguments after PROGRAM.EXE are its own.",
    .options = {{"--machine", "MACHINE", "kaleido: TARSIN with KALEIDO adapter (default); other-adapter: TARSIN\n"
                                         "with another adapter; plain: a PC whose video BIOS lacks functions 6Fh"},
                {"--bios-trace", "", "list every video BIOS call with its registers on standard error"}},
    .exit_codes = {{"0-124", "the program's own exit code"},
                   {"125", "the program could not be run to its end, its output could not be written,\nor a wrong command line"}},
    .usage_error = runner_failed,
    .options_end_at_first_operand = true,
};

void print_trace(const std::vector<kit::dos::VideoBiosCall>& calls) {
  for (const auto& c : calls) {
    // The registers before the arrow are those at the call, those after it what the BIOS model
    // gave back.
    std::fprintf(stderr, "int 10h AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh -> AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n",
                 c.in.ax, c.in.bx, c.in.cx, c.in.dx, c.out.ax, c.out.bx, c.out.cx, c.out.dx);
  }
}

int run(int argc, char** argv) {
  const kit::tools::CommandLine line = kit::tools::parse_command_line(help, argc, argv);
  if (line.exit_now) return *line.exit_now;
  kit::dos::Machine machine = kit::dos::Machine::tarsin_kaleido;
  if (const auto name = line.value("--machine")) {
    const auto named = kit::dos::machine_named(*name);
    if (!named) return kit::tools::usage_error(help, "unknown machine \"" + *name + "\"");
    machine = *named;
  }
  const bool trace = line.has("--bios-trace");
  if (line.operands.empty()) return kit::tools::usage_error(help, "no program given");

  const std::filesystem::path program = line.operands[0];
  std::vector<uint8_t> exe;
  try {
    const std::string bytes = platform::read_input_file(program.string(), largest_program);
    exe.assign(bytes.begin(), bytes.end());
  } catch (const platform::InputError& e) {
    std::cerr << "dosrun: " << e.what() << "\n";
    return runner_failed;
  }
  const std::vector<std::string> arguments(line.operands.begin() + 1, line.operands.end());

  kit::dos::VideoBios bios(machine);
  kit::dos::DosRunOptions options;
  std::string dos_name = program.filename().string();
  for (char& ch : dos_name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  options.program_path = "C:\\" + dos_name;
  // Once standard output has failed, the program's output is lost and the run
  // ends as one that could not be carried out; what it would write is dropped.
  options.on_write = [output_failed = false](uint16_t handle, std::string_view bytes) mutable {
    std::FILE* stream = handle == 1 ? stdout : stderr;
    if (stream == stdout && output_failed) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    if ((!written || std::fflush(stream) != 0) && stream == stdout) {
      platform::note_standard_output_failure();
      output_failed = true;
    }
  };
  try {
    const auto result = kit::dos::run_dos_program(exe, kit::dos::command_tail_for(arguments), bios, options);
    if (trace) print_trace(bios.calls());
    return result.exit_code;
  } catch (const std::exception& e) {
    if (trace) print_trace(bios.calls());
    std::cerr << "dosrun: " << program.string() << ": " << e.what() << "\n";
    return runner_failed;
  }
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("dosrun", run(argc, argv), runner_failed); }
