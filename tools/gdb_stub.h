#pragma once
// The meaning of gdb's remote packets for an 8088 in real mode: registers,
// memory, breakpoints and watchpoints, resuming, stop replies. The stub
// answers one packet at a time against a Target; the transport (a socket, the
// framing of gdb_packets.h) and the running are its caller's.
//
// How gdb sees the 8088. The target description names architecture i8086
// (gdb disassembles 16-bit code, no `set architecture` needed) and the i386
// register set that gdb knows. Its registers are 32 bits wide; the 8088's
// 16-bit registers fill their low halves. Symbols and breakpoints are linear
// addresses (an image's symbol file is loaded at SEGMENT * 16), so the
// program counter gdb sees, eip, is the linear address CS * 16 + IP: `break
// serial_read`, `info symbol $pc` and `x/4i $pc` then mean what they say
// (past the 1 MB the address wraps, as the 8088's does).
// The true IP is the extra 16-bit register `ip`. Writing eip keeps CS when the
// new address lies in CS's 64 KB (IP = address - CS * 16), else sets CS:IP to
// address / 16 : address % 16. Memory packets take linear addresses too, so
// data is read at `$ds * 16 + OFFSET`. The x87 and SSE registers of the i386
// set read as 0 and take no writes; so do fs and gs.

#include "platform/cpu/cpu.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit::gdb {

// gdb's breakpoint and watchpoint types, as the Z and z packets number them.
enum class BreakKind : uint8_t { software = 0, hardware = 1, write = 2, read = 3, access = 4 };

// CS:IP as the 8088 fetches from it: past the 1 MB it wraps to 0.
inline uint32_t linear_pc(uint16_t cs, uint16_t ip) { return ((uint32_t{cs} << 4) + ip) & (cpu::Cpu::memory_size - 1); }

// What the stub debugs.
class Target {
 public:
  virtual ~Target() = default;
  virtual uint16_t get(cpu::Reg r) const = 0;
  virtual void set(cpu::Reg r, uint16_t value) = 0;
  // Both false when any byte lies outside the memory.
  virtual bool read_memory(uint32_t linear, std::span<uint8_t> into) const = 0;
  virtual bool write_memory(uint32_t linear, std::span<const uint8_t> bytes) = 0;
  // false when the target cannot set this one (gdb then says so).
  virtual bool insert(BreakKind kind, uint32_t linear, uint32_t length) = 0;
  virtual bool remove(BreakKind kind, uint32_t linear, uint32_t length) = 0;
  // What gdb's `monitor COMMAND` prints.
  virtual std::string monitor(std::string_view command) = 0;
};

// Why the target stopped, for the stop reply.
struct Stop {
  enum Kind { step, interrupt, breakpoint, watchpoint, exited };
  Kind kind = step;
  BreakKind what = BreakKind::software;  // breakpoint: its Z type; watchpoint: write, read or access
  uint32_t address = 0;                  // watchpoint: the linear address accessed
  uint8_t exit_code = 0;                 // exited
};

// What the caller does after a packet.
enum class Action {
  stay,      // the target stays stopped; read the next packet
  resume,    // run until the next stop (c, vCont;c)
  step,      // run one instruction (s, vCont;s)
  detach,    // every breakpoint removed: run on without the debugger (D)
  kill,      // end the program (k, vKill)
};

struct Answer {
  Action action = Action::stay;
  bool has_reply = true;  // k and the resuming packets have none
  std::string reply;      // the payload, unframed
  bool no_ack = false;    // from now on neither side sends '+' (QStartNoAckMode)
};

class GdbStub {
 public:
  explicit GdbStub(Target& target) : target_(target) {}
  // Answers one packet's payload (escapes kept, as it came) while the target
  // is stopped.
  Answer handle(std::string_view packet);
  // The stop reply ("T05watch:...;" and the like) for a stop.
  static std::string stop_reply(const Stop& stop);
  // The reply to '?': the stop the target last made.
  void set_last_stop(const Stop& stop) { last_stop_ = stop; }
  // Removes every breakpoint and watchpoint gdb set (at D, or when gdb is gone).
  void remove_all();

  // The target description, as qXfer:features:read:target.xml serves it.
  static std::string_view target_xml();

 private:
  std::string read_registers() const;
  bool write_registers(std::string_view digits);
  uint32_t register_value(unsigned number) const;
  bool set_register(unsigned number, uint32_t value);
  std::string read_memory(std::string_view args) const;
  std::string write_memory(std::string_view args, bool binary);
  std::string breakpoint(std::string_view args, bool insert);
  std::string query(std::string_view packet);
  Answer resume(std::string_view packet);

  struct Inserted {
    BreakKind kind;
    uint32_t linear;
    uint32_t length;
  };

  Target& target_;
  Stop last_stop_{Stop::interrupt};
  std::vector<Inserted> inserted_;
};

}  // namespace kit::gdb
