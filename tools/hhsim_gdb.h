#pragma once
// hhsim --gdb PORT: gdb's remote stub on a loopback TCP port, serving gdb
// while the session runs (gdb_stub.h says how gdb sees the 8088).
//
// gdb may connect at any time: the program stops where it is, and runs on
// when gdb continues, steps or detaches. With --gdb-wait the session waits
// for gdb before its first instruction. While the program is stopped, no
// simulated time passes. When the session ends, gdb hears that the program
// exited with hhsim's exit code; `kill` in gdb ends the session with an error.
// `monitor time` in gdb tells the handheld's time, `monitor where` CS:IP with
// the file it lies in.
//
// For every file the session installs whose symbol file (NAME.sym beside the
// EXE the file came from) is there, hhsim prints the gdb command that loads
// it at the file's address, on standard error:
//   add-symbol-file /path/HNSP.sym -o 0x11010

#include "platform/handheld/machine.h"
#include "platform/handheld/run_monitor.h"
#include "tools/gdb_packets.h"
#include "tools/gdb_stub.h"

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

namespace kit::handheld {

class GdbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GdbServer : public RunMonitor, private gdb::Target {
 public:
  // Listens on 127.0.0.1:port (0: a free port, see port()); throws GdbError.
  GdbServer(Machine& machine, uint16_t port, bool wait_before_first_run, std::ostream& log);
  ~GdbServer() override;
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  uint16_t port() const { return port_; }
  // A file was installed at segment from the host file `from`.
  void installed(uint16_t segment, const std::filesystem::path& from);
  // The session is over: gdb hears the exit code.
  void finished(int exit_code);

  void before_run() override;
  void poll() override;
  void stopped(Stop why) override;
  bool stepping() const override { return state_ == State::stepping; }

 private:
  enum class State { detached, running, stepping };

  // gdb::Target
  uint16_t get(cpu::Reg r) const override;
  void set(cpu::Reg r, uint16_t value) override;
  bool read_memory(uint32_t linear, std::span<uint8_t> into) const override;
  bool write_memory(uint32_t linear, std::span<const uint8_t> bytes) override;
  bool insert(gdb::BreakKind kind, uint32_t linear, uint32_t length) override;
  bool remove(gdb::BreakKind kind, uint32_t linear, uint32_t length) override;
  std::string monitor(std::string_view command) override;

  // Accepts a waiting connection (blocking or not); true when one came.
  bool accept_connection(bool block);
  // Reads what gdb has sent without waiting; true when gdb asked for a stop.
  bool interrupt_requested();
  // Holds the machine stopped and answers gdb until it resumes, detaches or
  // goes; `announce`: gdb waits for this stop's reply.
  void serve(const gdb::Stop& stop, bool announce);
  void send(const std::string& payload);
  void drop_connection();
  void resume_here(State state);
  bool breakpoint_at(uint32_t linear) const;
  uint32_t pc() const;

  Machine& machine_;
  std::ostream& log_;
  gdb::GdbStub stub_{*this};
  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  bool wait_ = false;
  State state_ = State::detached;
  gdb::PacketReader reader_;
  std::string unread_;    // bytes received and not looked at yet
  std::string last_sent_;  // for a '-' from gdb
  bool no_ack_ = false;
  // Where and when gdb last let the program go: a breakpoint there is not hit
  // again before the instruction has run.
  uint32_t resumed_pc_ = 0;
  uint64_t resumed_at_ = 0;
  std::chrono::steady_clock::time_point next_poll_{};
  // What gdb set, each with how often (the CPU holds one of each).
  std::map<uint32_t, int> breakpoints_;
  std::map<uint32_t, int> software_breakpoints_;
  std::map<std::tuple<uint32_t, uint32_t, gdb::BreakKind>, int> watchpoints_;
};

}  // namespace kit::handheld
