#pragma once
// hhsim's scripted session: one command per line, run on a simulated handheld.
// The commands, their forms and meanings are in tools/hhsim_commands.cpp
// (hhsim --help); every line is checked against its form before it runs.
//
// The peers' commands (the serial partner's, the bar-code reader's, key-at)
// only queue steps; report_unused() lists those a session never reached.
// On a failure report_failure() tells what happened up to it: the lines and
// beeps so far, the registers, the top of the stack and the last
// instructions run, with addresses as FILE+offset.
//
// trace_ports() prints every IN and OUT as it happens (PortTracePrinter);
// trace_instructions() every instruction with the registers before it.
// on_installed(sink) hears of every file installed (from an EXE or an MDS
// file, in RAM or ROM): its first paragraph and the host file it came from
// (an MDS file's component: its development system name beside the MDS file).

#include "platform/handheld/basic_runtime.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "tools/hhsim_commands.h"
#include "tools/port_trace_printer.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::handheld {

class Session {
 public:
  Session(std::ostream& out, std::filesystem::path base);
  // Runs one line; `where` (FILE:LINE) names it in later reports. Throws
  // SessionError (or the simulator's errors) on failure.
  void run_line(const std::string& line, const std::string& where = "");
  // From now on every port access is printed.
  void trace_ports();
  // From now on every instruction is written to `trace`.
  void trace_instructions(std::ostream& trace);
  // Prints what the trace has held back (the end of a run of accesses).
  void flush_trace();
  using InstalledSink = std::function<void(uint16_t segment, const std::filesystem::path& from)>;
  void on_installed(InstalledSink sink) { installed_ = std::move(sink); }
  // What happened before a failure, for the user to see.
  void report_failure(std::ostream& err);
  // The scripted steps that were never reached, one a line; nothing when all were.
  void report_unused(std::ostream& err);
  Machine& machine() { return machine_; }

 private:
  void install(const Words& w);
  void download(const Words& w);
  void files();
  void call(const Words& w);
  void program(const Words& w);
  void basic(const Words& w);
  void open(const Words& w);
  void handler_call(const Words& w);
  HandlerClient& client(const std::string& port);
  Instructions milliseconds(const std::string& text) const;
  ScanTiming reader_timing(const std::string& rate) const;
  void run(const Words& w);
  void pc(const Words& w);
  void print_lines(std::ostream& out);
  void print_beeps(std::ostream& out);
  void print_result(uint8_t status, const Registers& r, Instructions took);
  DirectoryEntry file_of(const std::string& name, const char* kind, char type);
  uint16_t segment_of(const std::string& name);
  std::filesystem::path path(const std::string& name) const;
  // The steps just queued on `peer` count as reached when the peer has done them.
  template <typename Peer>
  void note_queued(Peer& peer, const std::string& what);
  void queue_pause();

  std::ostream& out_;
  std::filesystem::path base_;
  Machine machine_;
  InstalledSink installed_;
  BasicRuntime basic_{machine_};
  std::map<uint8_t, HandlerClient> clients_;
  std::optional<PortTracePrinter> trace_;
  std::vector<DirectoryEntry> traced_files_;  // for the instruction trace's FILE+offset
  double reader_error_ = 0;
  double reader_jitter_ = 0;
  size_t pc_lines_ = 0;  // lines the PC has been told to answer
  std::string where_;    // the line being run
  std::optional<std::pair<Instructions, std::string>> pause_;  // a pause not yet queued, and its line
  struct Queued {
    std::string where;
    std::string what;
    std::shared_ptr<bool> reached;
  };
  std::vector<Queued> queued_;
};

}  // namespace kit::handheld
