// hhsim: runs handheld programs on the simulated handheld.
//
//   hhsim [FILE...] [--script SCRIPT] [--port-trace]
//
// Each FILE is downloaded first: a RAM MDS file with all its components, an
// EXE image as a file named after the first four letters of its base name, of
// type H when its header says it is a handler (type word 0100h), else A. Then the session commands of SCRIPT run (tools/hhsim_session.h,
// or `hhsim --help`), or those on standard input when there is no script.
// --port-trace prints every IN and OUT of the handheld with its time.
// Exit code 0 when every command ran, 1 at the first failing command, 2 for
// a wrong command line, a script that cannot be read, or standard output that
// cannot be written.

#include "tools/hhsim_session.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "platform/input_file.h"
#include "platform/standard_output.h"

namespace {

// Far longer than any command needs; a script that is no text (a device, a
// binary file) ends at its first overlong line instead of being held whole.
constexpr std::size_t longest_script_line = 64 * 1024;

const char usage_text[] =
    "usage: hhsim [FILE.MDS|FILE.EXE ...] [--script SCRIPT] [--port-trace]\n"
    "session commands, one per line:\n"
    "  install NAME TYPE FILE | download FILE.MDS | files\n"
    "  call NAME ENTRY [R=V ...] | program NAME [R=V ...] [: BYTE ...] | basic NAME [ARG ...] | run NAME\n"
    "  open NAME PORT [\"TEXT\"] | read PORT COUNT | write PORT BYTES | control PORT SUB [R=V ...]\n"
    "  close PORT | restart PORT | flush PORT\n"
    "  send BYTES | send-bad BYTE parity|overrun|framing... | listen | wait-sent N | pause MS\n"
    "  partner-rate CODE | tx-busy [MS] | pc ANSWER...\n"
    "  reader-wait | next-scan | scan RATE BYTES | scan-bad RATE start|stop BYTE | hold-low RATE BITS\n"
    "  reader ERROR% JITTER%\n"
    "  key CODE | key-at MS CODE [HOLD] | release | event BITS | timeout TICKS\n"
    "  fail-alloc CODE | idle MS | params PORT | dump SEG:OFF COUNT | sent | lines | beeps\n";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string load_command(const std::filesystem::path& file) {
  if (upper(file.extension().string()) == ".MDS") return "download \"" + file.string() + "\"";
  return "install " + upper(file.stem().string().substr(0, 4)) + " * \"" + file.string() + "\"";
}

int run_session(int argc, char** argv) {
  std::vector<std::string> loads;
  std::string script;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::cout << usage_text;
      return 0;
    }
    if (a == "--port-trace") {
      trace = true;
    } else if (a == "--script") {
      if (++i == argc) {
        std::cerr << "hhsim: --script needs a file name\n" << usage_text;
        return 2;
      }
      script = argv[i];
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "hhsim: unknown option " << a << "\n" << usage_text;
      return 2;
    } else {
      loads.push_back(load_command(a));
    }
  }
  std::optional<platform::InputLines> in;
  try {
    in.emplace(script.empty() ? platform::InputLines::standard_input("standard input", longest_script_line)
                              : platform::InputLines(script, longest_script_line));
  } catch (const platform::InputError& e) {
    std::cerr << "hhsim: " << e.what() << "\n";
    return 2;
  }
  kit::handheld::Session session(std::cout, std::filesystem::current_path());
  if (trace) session.trace_ports();
  std::string line;
  size_t number = 0;
  auto run = [&](const std::string& text, const std::string& where) {
    try {
      session.run_line(text);
      session.flush_trace();
      return true;
    } catch (const std::exception& e) {
      session.flush_trace();
      std::cout.flush();
      std::cerr << "hhsim: " << where << ": " << e.what() << "\n";
      return false;
    }
  };
  for (const std::string& load : loads) {
    if (!run(load, "loading")) return 1;
  }
  for (;;) {
    try {
      if (!in->next(line)) break;
    } catch (const platform::InputError& e) {
      std::cout.flush();
      std::cerr << "hhsim: " << e.what() << "\n";
      return 2;
    }
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!run(line, (script.empty() ? "line " : script + ":") + std::to_string(number))) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("hhsim", run_session(argc, argv), 2); }
