// hhsim: runs handheld programs on the simulated handheld, driven by a session
// script. Its command line, session commands and exit codes are in
// tools/hhsim_help.cpp (hhsim --help); the commands in tools/hhsim_commands.cpp.

#include "tools/hhsim_gdb.h"
#include "tools/hhsim_help.h"
#include "tools/hhsim_real_time.h"
#include "tools/hhsim_session.h"

#include <fcntl.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_serial_line.h"
#include "platform/input_file.h"
#include "platform/standard_output.h"

namespace {

// Far longer than any command needs; a script that is no text (a device, a
// binary file) ends at its first overlong line instead of being held whole.
constexpr std::size_t longest_script_line = 64 * 1024;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string load_command(const std::filesystem::path& file) {
  if (upper(file.extension().string()) == ".MDS") return "download \"" + file.string() + "\"";
  return "install " + upper(file.stem().string().substr(0, 4)) + " * \"" + file.string() + "\"";
}

// The lines of `in`, each given to `run` with its place; false when `run`
// says to stop, or (code 2) when the input cannot be read.
int run_lines(platform::InputLines& in, const std::string& place,
              const std::function<bool(const std::string&, const std::string&)>& run, bool prompt) {
  std::string line;
  for (;;) {
    if (prompt) std::cout << "hhsim> " << std::flush;
    try {
      if (!in.next(line)) break;
    } catch (const platform::InputError& e) {
      std::cout.flush();
      std::cerr << "hhsim: " << e.what() << "\n";
      return 2;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!run(line, place + std::to_string(in.line_number())) && !prompt) return 1;
  }
  if (prompt) std::cout << "\n";
  return 0;
}

int run_session(int argc, char** argv) {
  const kit::tools::CommandLine command_line = kit::tools::parse_command_line(kit::handheld::hhsim_help, argc, argv);
  if (command_line.exit_now) return *command_line.exit_now;
  std::vector<std::string> loads;
  for (const std::string& file : command_line.operands) loads.push_back(load_command(file));
  const std::string script = command_line.value("--script").value_or("");
  // --interactive: the script first, if any, then standard input with a prompt.
  const bool interactive = command_line.has("--interactive");
  std::optional<platform::InputLines> in, prompted;
  try {
    if (!script.empty()) in.emplace(script, longest_script_line);
    if (script.empty() || interactive) {
      (interactive ? prompted : in).emplace(platform::InputLines::standard_input("standard input", longest_script_line));
    }
  } catch (const platform::InputError& e) {
    std::cerr << "hhsim: " << e.what() << "\n";
    return 2;
  }
  std::ofstream trace_file;
  if (const auto trace = command_line.value("--trace")) {
    trace_file.open(*trace);
    if (!trace_file) {
      std::cerr << "hhsim: cannot write " << *trace << "\n";
      return 2;
    }
  }
  const auto gdb_port = command_line.value("--gdb");
  if (command_line.has("--gdb-wait") && !gdb_port) {
    return kit::tools::usage_error(kit::handheld::hhsim_help, "--gdb-wait goes with --gdb PORT");
  }
  kit::handheld::Session session(std::cout, std::filesystem::current_path());
  if (command_line.has("--port-trace")) session.trace_ports();
  if (trace_file.is_open()) session.trace_instructions(trace_file);
  kit::handheld::RealTimeLink link(session.machine());
  std::optional<platform::HostSerialLine> serial;
  int scans = -1;
  try {
    if (const auto line = command_line.value("--serial")) {
      if (*line == "pty") {
        serial.emplace(platform::HostSerialLine::open_pseudo_terminal());
        std::cout << "serial line on " << serial->name() << " (waiting for a program to open it)\n" << std::flush;
        serial->wait_for_client();
      } else if (line->starts_with("tcp:")) {
        const auto port = kit::handheld::number(line->substr(4), 10, 0xFFFF, "TCP port");
        serial.emplace(platform::HostSerialLine::accept_loopback_client(
            static_cast<uint16_t>(port), "serial line waits for a client on 127.0.0.1:" + line->substr(4) + "\n"));
        std::cout << "serial line on " << serial->name() << "\n" << std::flush;
      } else {
        return kit::tools::usage_error(kit::handheld::hhsim_help, "--serial takes pty or tcp:PORT, not " + *line);
      }
      link.connect_serial(serial->fd());
    }
    if (const auto from = command_line.value("--scans")) {
      if (*from == "-" && (script.empty() || interactive)) {
        return kit::tools::usage_error(kit::handheld::hhsim_help, "--scans - reads standard input: give the commands with --script");
      }
      scans = *from == "-" ? 0 : open(from->c_str(), O_RDONLY);
      if (scans < 0 || fcntl(scans, F_SETFL, fcntl(scans, F_GETFL) | O_NONBLOCK) < 0) {
        std::cerr << "hhsim: cannot read " << *from << "\n";
        return 2;
      }
      link.read_scans(scans);
    }
  } catch (const std::exception& e) {
    std::cerr << "hhsim: " << e.what() << "\n";
    return 2;
  }
  std::unique_ptr<kit::handheld::GdbServer> gdb;
  if (gdb_port) {
    char* end = nullptr;
    const unsigned long port = std::strtoul(gdb_port->c_str(), &end, 10);
    if (gdb_port->empty() || *end != '\0' || port > 65535) {
      return kit::tools::usage_error(kit::handheld::hhsim_help, "--gdb takes a TCP port number: " + *gdb_port);
    }
    try {
      gdb = std::make_unique<kit::handheld::GdbServer>(session.machine(), static_cast<uint16_t>(port),
                                                       command_line.has("--gdb-wait"), std::cerr);
    } catch (const kit::handheld::GdbError& e) {
      std::cerr << "hhsim: " << e.what() << "\n";
      return 1;
    }
    session.on_installed([&gdb](uint16_t segment, const std::filesystem::path& from) { gdb->installed(segment, from); });
  }
  // A command's own mistake (a typo, a bad number) is reported alone; a failure
  // of the simulated program also with what happened before it.
  auto run = [&](const std::string& text, const std::string& where) {
    try {
      session.run_line(text, where);
      session.flush_trace();
      return true;
    } catch (const std::exception& e) {
      session.flush_trace();
      std::cout.flush();
      std::cerr << "hhsim: " << where << ": " << e.what() << "\n";
      if (!dynamic_cast<const kit::handheld::SessionError*>(&e)) session.report_failure(std::cerr);
      return false;
    }
  };
  int code = 0;
  for (const std::string& load : loads) {
    if (!run(load, "loading")) code = 1;
    if (code != 0) break;
  }
  if (code == 0 && in) code = run_lines(*in, script.empty() ? "line " : script + ":", run, false);
  if (code == 0 && prompted) code = run_lines(*prompted, "line ", run, true);
  session.report_unused(std::cerr);
  // gdb, when it is there, hears how the session ended.
  if (gdb) gdb->finished(code);
  return code;
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("hhsim", run_session(argc, argv), 2); }
