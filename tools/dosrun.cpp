// dosrun: runs an MS-DOS program of the kit on the emulated 8088 with a model
// of the chosen machine's video BIOS.  The program's standard output and
// standard error go to ours, its exit code becomes ours; 125 means the
// program could not be run to its end.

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

namespace {

constexpr int runner_failed = 125;

// No EXE file larger than the PC's conventional memory can be loaded; refusing it
// before it is read keeps a wrong or endless file (a device, a FIFO) from being held.
constexpr platform::InputLimit largest_program{640u << 10, "more than the PC's memory holds"};

const char usage_text[] =
    "usage: dosrun [--machine=kaleido|other-adapter|plain] [--bios-trace] PROGRAM.EXE [ARGUMENT...]\n"
    "  --machine     kaleido: TARSIN with KALEIDO adapter (default); other-adapter: TARSIN with\n"
    "                another adapter; plain: a PC whose video BIOS lacks functions 6Fh\n"
    "  --bios-trace  list every video BIOS call with its registers on standard error\n";

int usage(const std::string& problem) {
  std::cerr << "dosrun: " << problem << "\n" << usage_text;
  return runner_failed;
}

void print_trace(const std::vector<kit::dos::VideoBiosCall>& calls) {
  for (const auto& c : calls) {
    std::fprintf(stderr, "int 10h AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh -> AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n",
                 c.in.ax, c.in.bx, c.in.cx, c.in.dx, c.out.ax, c.out.bx, c.out.cx, c.out.dx);
  }
}

int run(int argc, char** argv) {
  kit::dos::Machine machine = kit::dos::Machine::tarsin_kaleido;
  bool trace = false;
  int first = 1;
  for (; first < argc && std::string(argv[first]).starts_with("--"); ++first) {
    const std::string option = argv[first];
    if (option.starts_with("--machine=")) {
      auto named = kit::dos::machine_named(option.substr(10));
      if (!named) return usage("unknown machine \"" + option.substr(10) + "\"");
      machine = *named;
    } else if (option == "--bios-trace") {
      trace = true;
    } else if (option == "--help") {
      std::cout << usage_text;
      return 0;
    } else {
      return usage("unknown option \"" + option + "\"");
    }
  }
  if (first >= argc) return usage("no program given");

  const std::filesystem::path program = argv[first];
  std::vector<uint8_t> exe;
  try {
    const std::string bytes = platform::read_input_file(program.string(), largest_program);
    exe.assign(bytes.begin(), bytes.end());
  } catch (const platform::InputError& e) {
    std::cerr << "dosrun: " << e.what() << "\n";
    return runner_failed;
  }
  const std::vector<std::string> arguments(argv + first + 1, argv + argc);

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
