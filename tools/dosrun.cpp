// dosrun: runs an MS-DOS program of the kit on the emulated 8088 with a model
// of the chosen machine's video BIOS.  The program's standard output and
// standard error go to ours, its exit code becomes ours; 125 means the
// program could not be run to its end (`help` below, dosrun --help).

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_runner/dos_runner.h"
#include "tools/command_line/command_line.h"

namespace {

constexpr int runner_failed = 125;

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
                   {"125", "the program could not be run to its end, or a wrong command line"}},
    .usage_error = runner_failed,
    .options_end_at_first_operand = true,
};

void print_trace(const std::vector<kit::dos::VideoBiosCall>& calls) {
  for (const auto& c : calls) {
    std::fprintf(stderr, "int 10h AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh -> AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n",
                 c.in.ax, c.in.bx, c.in.cx, c.in.dx, c.out.ax, c.out.bx, c.out.cx, c.out.dx);
  }
}

}  // namespace

int main(int argc, char** argv) {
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
  std::ifstream in(program, std::ios::binary);
  if (!in) {
    std::cerr << "dosrun: cannot read " << program.string() << "\n";
    return runner_failed;
  }
  const std::vector<uint8_t> exe{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::vector<std::string> arguments(line.operands.begin() + 1, line.operands.end());

  kit::dos::VideoBios bios(machine);
  kit::dos::DosRunOptions options;
  std::string dos_name = program.filename().string();
  for (char& ch : dos_name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  options.program_path = "C:\\" + dos_name;
  options.on_write = [](uint16_t handle, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), handle == 1 ? stdout : stderr);
    std::fflush(handle == 1 ? stdout : stderr);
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
