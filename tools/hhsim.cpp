// hhsim: runs handheld programs on the simulated handheld, driven by a session
// script. Its command line, session commands and exit codes are in
// tools/hhsim_help.cpp (hhsim --help); the commands in tools/hhsim_session.h.

#include "tools/hhsim_help.h"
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

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string load_command(const std::filesystem::path& file) {
  if (upper(file.extension().string()) == ".MDS") return "download \"" + file.string() + "\"";
  return "install " + upper(file.stem().string().substr(0, 4)) + " * \"" + file.string() + "\"";
}

int run_session(int argc, char** argv) {
  const kit::tools::CommandLine command_line = kit::tools::parse_command_line(kit::handheld::hhsim_help, argc, argv);
  if (command_line.exit_now) return *command_line.exit_now;
  std::vector<std::string> loads;
  for (const std::string& file : command_line.operands) loads.push_back(load_command(file));
  const std::string script = command_line.value("--script").value_or("");
  const bool trace = command_line.has("--port-trace");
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
