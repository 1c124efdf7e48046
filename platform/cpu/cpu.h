#pragma once
// An 8088 in real mode with 1 MB of memory, on the Unicorn emulator.
//
// The machines of the kit (the handheld simulator, the DOS program runner)
// are built around one Cpu: they load images into its memory, attach C++
// handlers for the software interrupts and I/O ports their platform offers,
// and run it for a budget of instructions.  Time on those machines is derived
// from the instruction counter, so it is exact: every instruction the CPU
// completes is counted once, whether a run ends by its budget, a handler's
// stop request, a return to the far-call stub, HLT or a fault.
//
// API summary
//   registers   get(Reg) / set(Reg, v) for the 16-bit registers, segment
//               registers, IP and FLAGS; get(Reg8) / set(Reg8, v) for AL..DH;
//               flag(mask) / set_flag(mask, on) with the Flag masks.
//   memory      read8/16, write8/16, read_bytes, write_bytes, at a linear
//               address or at seg:off (linear = seg * 16 + off, no wrap);
//               load(segment, bytes) copies an image to segment:0.
//               Every access outside the 1 MB throws CpuFault.
//   interrupts  on_interrupt(n, handler) serves `int n` in C++: the handler
//               sees the registers with IP after the INT instruction, may change
//               registers and memory, and the program goes on after the INT
//               (or the run ends if the handler called request_stop()).
//               on_other_interrupt(handler) serves every vector without its
//               own handler.  A vector without any handler goes through the
//               interrupt vector table as on the 8088 (flags, CS, IP pushed,
//               IF and TF cleared).  CPU exceptions (divide error 0, INT3,
//               INTO) arrive the same way.
//               deliver_interrupt(n) enters vector n through the table now;
//               a machine delivers its hardware interrupts with it between
//               runs, when flag(Flag::interrupt) allows.
//               set_interrupt_line(true) says a hardware interrupt waits: run()
//               then stops before the next instruction at which the 8088 would
//               take it (IF set, not right after STI, MOV SS or POP SS), with
//               reason `interrupt`, so that the machine can deliver it.
//   ports       on_port_in(handler) / on_port_out(handler) serve IN and OUT
//               (size 1 or 2 bytes); without a handler IN reads all ones and
//               OUT is ignored, like an empty bus.
//   running     run(budget) executes from CS:IP until one of: the budget is
//               used up, a handler called request_stop(), the program reached
//               the return stub, HLT, a waiting hardware interrupt.  It returns
//               why it stopped and how many instructions it completed.
//               instructions() is the total.  end_run_at(n), called from a
//               handler, ends the current run once n instructions are done in
//               all (when that is sooner than its budget).
//   due work    on_due(handler) and due_at(n): once n instructions are done
//               in all, the handler runs inside the run, before the next
//               instruction, like a port handler (it may call due_at again,
//               set the interrupt line, read and write memory). A machine's
//               timed device events go this way, so that they cost no stop
//               of the emulation.
//   far calls   far_call(entry, budget) pushes the return stub's address
//               on the current stack (SS:SP) and runs entry until it
//               returns there with RETF (reason `returned`), or stops for any
//               other reason.
//   faults      an invalid instruction or an access outside the memory
//               throws CpuFault naming what happened and where (CS:IP).
//
// Handlers run inside the emulator: they may read and write registers and
// memory and call request_stop(), but must not call run() or far_call().

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct uc_struct;

namespace kit::cpu {

enum class Reg { ax, bx, cx, dx, si, di, bp, sp, ip, cs, ds, es, ss, flags };
enum class Reg8 { al, ah, bl, bh, cl, ch, dl, dh };

// FLAGS bits.
namespace Flag {
inline constexpr uint16_t carry = 0x0001;
inline constexpr uint16_t parity = 0x0004;
inline constexpr uint16_t auxiliary = 0x0010;
inline constexpr uint16_t zero = 0x0040;
inline constexpr uint16_t sign = 0x0080;
inline constexpr uint16_t trap = 0x0100;
inline constexpr uint16_t interrupt = 0x0200;
inline constexpr uint16_t direction = 0x0400;
inline constexpr uint16_t overflow = 0x0800;
}  // namespace Flag

struct SegOff {
  uint16_t seg = 0;
  uint16_t off = 0;
  uint32_t linear() const { return (uint32_t{seg} << 4) + off; }
};

class CpuFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class StopReason {
  budget,     // the instruction budget is used up
  requested,  // a handler called request_stop()
  returned,   // execution reached the return stub
  halted,     // the program executed HLT
  interrupt,  // the interrupt line is active and IF allows an interrupt
};

struct RunResult {
  StopReason reason;
  uint64_t executed;  // instructions completed during this run
};

class Cpu {
 public:
  static constexpr uint32_t memory_size = 0x100000;
  // Where far_call() returns to.  F000:FFF0 is the reset entry of a PC: no
  // program returns there, so arriving there means "the call is done".
  static constexpr SegOff default_return_stub{0xF000, 0xFFF0};

  using InterruptHandler = std::function<void(Cpu&, uint8_t vector)>;
  using PortInHandler = std::function<uint16_t(Cpu&, uint16_t port, unsigned size)>;
  using PortOutHandler = std::function<void(Cpu&, uint16_t port, unsigned size, uint16_t value)>;

  explicit Cpu(SegOff return_stub = default_return_stub);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  uint16_t get(Reg r) const;
  void set(Reg r, uint16_t value);
  uint8_t get(Reg8 r) const;
  void set(Reg8 r, uint8_t value);
  bool flag(uint16_t mask) const { return (get(Reg::flags) & mask) != 0; }
  void set_flag(uint16_t mask, bool on);

  uint8_t read8(uint32_t linear) const;
  uint16_t read16(uint32_t linear) const;
  void write8(uint32_t linear, uint8_t value);
  void write16(uint32_t linear, uint16_t value);
  std::vector<uint8_t> read_bytes(uint32_t linear, uint32_t count) const;
  void write_bytes(uint32_t linear, std::span<const uint8_t> bytes);
  uint8_t read8(SegOff a) const { return read8(a.linear()); }
  uint16_t read16(SegOff a) const { return read16(a.linear()); }
  void write8(SegOff a, uint8_t value) { write8(a.linear(), value); }
  void write16(SegOff a, uint16_t value) { write16(a.linear(), value); }
  std::vector<uint8_t> read_bytes(SegOff a, uint32_t count) const { return read_bytes(a.linear(), count); }
  void write_bytes(SegOff a, std::span<const uint8_t> bytes) { write_bytes(a.linear(), bytes); }
  void load(uint16_t segment, std::span<const uint8_t> image) { write_bytes(SegOff{segment, 0}, image); }

  void push16(uint16_t value);

  void on_interrupt(uint8_t vector, InterruptHandler handler);
  void on_other_interrupt(InterruptHandler handler);
  void on_port_in(PortInHandler handler);
  void on_port_out(PortOutHandler handler);
  void deliver_interrupt(uint8_t vector);

  void request_stop();
  void set_interrupt_line(bool active) { interrupt_line_ = active; }
  void end_run_at(uint64_t instructions) {
    if (instructions < limit_) limit_ = instructions;
  }
  // Counts n instructions as done without running any: for a machine whose
  // program waits in a loop that changes nothing (JMP $) until an interrupt.
  void skip(uint64_t n) { instructions_ += n; }
  void on_due(std::function<void(Cpu&)> handler) { due_handler_ = std::move(handler); }
  void due_at(uint64_t instructions) { due_at_ = instructions; }
  RunResult run(uint64_t budget);
  RunResult far_call(SegOff entry, uint64_t budget);
  uint64_t instructions() const { return instructions_; }
  SegOff return_stub() const { return return_stub_; }
  // CS:IP as "1234:0005", for messages that say where a program was.
  std::string where() const;

 private:
  struct Hooks;
  friend struct Hooks;

  void check(int err, const char* what) const;
  uint32_t read_register(int id) const;
  void write_register(int id, uint32_t value);
  void check_range(uint32_t linear, uint64_t count) const;

  static constexpr unsigned page_shift = 12;  // the emulator's pages: 4 KB
  static constexpr unsigned page_count = memory_size >> page_shift;
  struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  std::unique_ptr<uint8_t, FreeMemory> memory_;
  uc_struct* uc_ = nullptr;
  bool code_pages_[page_count + 1] = {};  // pages code has run from, and the next one
  SegOff return_stub_;
  uint64_t instructions_ = 0;
  uint64_t limit_ = 0;           // instructions_ value at which the run ends
  uint64_t last_pc_ = ~0ull;     // linear address of the last counted instruction
  bool stopping_ = false;        // the current emulation is being stopped
  uint64_t stopped_at_ = ~0ull;  // linear address of the instruction a hook stopped before
  bool requested_ = false;       // ... because a handler asked for it
  int pending_vector_ = -1;      // vector to enter through the table after the stop
  bool interrupt_line_ = false;  // a hardware interrupt waits for IF
  bool interrupting_ = false;    // the current emulation stops to take it
  std::string fault_;            // set by the memory hook before Unicorn fails
  std::exception_ptr handler_error_;  // thrown by a handler, rethrown by run()
  InterruptHandler interrupt_handlers_[256];
  InterruptHandler other_interrupt_;
  PortInHandler port_in_;
  PortOutHandler port_out_;
  std::function<void(Cpu&)> due_handler_;
  uint64_t due_at_ = ~0ull;      // instructions_ value at which due_handler_ runs
};

}  // namespace kit::cpu
