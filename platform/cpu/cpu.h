#pragma once
// An 8088 in real mode with 1 MB of memory: an interpreter of the kit's own.
//
// The machines of the kit (the handheld simulator, the DOS program runner)
// are built around one Cpu: they load images into its memory, attach C++
// handlers for the software interrupts and I/O ports their platform offers,
// and run it for a budget of instructions.  Time on those machines is derived
// from the instruction counter, so it is exact: every instruction the CPU
// completes is counted once (a REP string instruction once per iteration and
// once for the visit that finds CX at 0),
// whether a run ends by its budget, a handler's stop request, a return to the
// far-call stub, HLT or a debugger's stop.  The CPU also counts 8088 clock
// cycles (cycles(); the model is described in platform/handheld/HARDWARE.md).
//
// It decodes and executes every opcode as the 8088 does, the undocumented
// forms included (POP CS, SALC, SETMO, the aliases of the conditional jumps,
// RET, RETF, TEST and PUSH, the ESC opcodes reading their operand): there is
// no invalid instruction.  Addresses wrap at 1 MB (FFFF:0010 is linear 0) and
// offsets within their 64 KB segment.
//
// API summary
//   registers   get(Reg) / set(Reg, v) for the 16-bit registers, segment
//               registers, IP and FLAGS; get(Reg8) / set(Reg8, v) for AL..DH;
//               flag(mask) / set_flag(mask, on) with the Flag masks.  FLAGS
//               reads with bits 1 and 12-15 set, as the 8088 pushes it.
//   memory      read8/16, write8/16, read_bytes, write_bytes, at a linear
//               address or at seg:off (linear = seg * 16 + off, no wrap);
//               load(segment, bytes) copies an image to segment:0.
//               A C++ access outside the 1 MB throws CpuFault (the program's
//               own accesses wrap, as on the 8088).
//   interrupts  on_interrupt(n, handler) serves `int n` in C++: the handler
//               sees the registers with IP after the INT instruction, may change
//               registers and memory, and the program goes on after the INT
//               (or the run ends if the handler called request_stop()).
//               on_other_interrupt(handler) serves every vector without its
//               own handler.  A vector without any handler goes through the
//               interrupt vector table as on the 8088 (flags, CS, IP pushed,
//               IF and TF cleared).  CPU exceptions (divide error 0 with the
//               address of the next instruction, single step 1, INT3, INTO)
//               arrive the same way.
//               deliver_interrupt(n) enters vector n through the table now;
//               a machine delivers its hardware interrupts with it between
//               runs, when flag(Flag::interrupt) allows.
//               set_interrupt_line(true) says a hardware interrupt waits: run()
//               then stops before the next instruction at which the 8088 would
//               take it (IF set, not right after STI, MOV SS or POP SS, between
//               the iterations of a REP string instruction, which goes on after
//               the interrupt with its prefixes), with reason `interrupt`, so
//               that the machine can deliver it.
//   ports       on_port_in(handler) / on_port_out(handler) serve IN and OUT
//               (size 1 or 2 bytes); without a handler IN reads all ones and
//               OUT is ignored, like an empty bus.
//   running     run(budget) executes from CS:IP until one of: the budget is
//               used up, a handler called request_stop(), the program reached
//               the return stub, HLT with interrupts off, a waiting hardware
//               interrupt, a breakpoint, a watchpoint, a single step.  It
//               returns why it stopped and how many instructions it completed.
//               HLT with interrupts on waits for a hardware interrupt: time
//               (the instruction count) goes on to the next due work, and a HLT
//               that nothing is due to wake ends the run as `halted`.
//               instructions() is the total.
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
//   debugging   add_breakpoint(linear): run() stops before the instruction
//               there (a run that starts there executes it first).
//               add_watchpoint(linear, length, kind): run() stops after the
//               instruction whose data access (read, write or both) touched the
//               range; last_watch() says where and how.  set_single_step(true):
//               run() stops after every instruction.  None of this costs
//               anything while none is set.
//
// Handlers run inside the emulator: they may read and write registers and
// memory and call request_stop(), but must not call run() or far_call().

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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
  budget,      // the instruction budget is used up
  requested,   // a handler called request_stop()
  returned,    // execution reached the return stub
  halted,      // the program executed HLT with interrupts off, or one nothing wakes
  interrupt,   // the interrupt line is active and IF allows an interrupt
  breakpoint,  // the next instruction is at a breakpoint
  watchpoint,  // the last instruction touched a watched range
  step,        // single step: one instruction done
};

struct RunResult {
  StopReason reason;
  uint64_t executed;  // instructions completed during this run
};

enum class WatchKind : uint8_t { read = 1, write = 2, access = 3 };

struct WatchHit {
  uint32_t linear;  // the first watched byte the access touched
  WatchKind kind;   // read or write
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
  bool flag(uint16_t mask) const { return (flags_ & mask) != 0; }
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

  void request_stop() {
    requested_ = true;
    next_stop_ = 0;
  }
  void set_interrupt_line(bool active) {
    interrupt_line_ = active;
    if (active) next_stop_ = 0;
  }
  // Counts n instructions as done without running any: for a machine whose
  // program waits in a loop that changes nothing (JMP $) until an interrupt.
  void skip(uint64_t n) { instructions_ += n; }
  void on_due(std::function<void(Cpu&)> handler) { due_handler_ = std::move(handler); }
  void due_at(uint64_t instructions) {
    due_at_ = instructions;
    if (instructions < next_stop_) next_stop_ = instructions;
  }
  RunResult run(uint64_t budget);
  RunResult far_call(SegOff entry, uint64_t budget);
  uint64_t instructions() const { return instructions_; }
  // 8088 clock cycles of every instruction done, in all.
  uint64_t cycles() const { return cycles_; }
  // Counts clocks as an 8086 would, whose 16-bit bus moves a word at an even
  // address in one transfer: for comparing with tests captured from one.
  void set_sixteen_bit_bus(bool on) { eight_bit_bus_ = on ? 0 : 1; }
  SegOff return_stub() const { return return_stub_; }
  // CS:IP as "1234:0005", for messages that say where a program was.
  std::string where() const;

  void add_breakpoint(uint32_t linear);
  void remove_breakpoint(uint32_t linear);
  void add_watchpoint(uint32_t linear, uint32_t length, WatchKind kind);
  void remove_watchpoint(uint32_t linear, uint32_t length, WatchKind kind);
  void set_single_step(bool on);
  WatchHit last_watch() const { return last_watch_; }

 private:
  struct Watch {
    uint32_t linear, length;
    WatchKind kind;
    bool operator==(const Watch&) const = default;
  };
  // The decoded ModR/M operand of the current instruction.
  struct Operand {
    bool memory;
    uint8_t reg;     // the reg field
    uint8_t rm;      // the register of a register operand
    uint32_t base;   // segment base of a memory operand
    uint16_t off;    // its offset
  };

  uint32_t pc() const { return (code_base_ + ip_) & (memory_size - 1); }
  bool debugging() const { return single_step_ || !breakpoints_.empty() || !watches_.empty(); }
  void update_debugging();

  // The interpreter (cpu_execute.cpp).
  void step();
  void execute();
  void run_fast();
  void code_segment_loaded();
  template <uint8_t op> void alu_form();
  template <unsigned code> void jump_if();
  uint8_t fetch8();
  uint16_t fetch16();
  Operand decode(uint8_t modrm);
  uint8_t reg8(unsigned i) const;
  void set_reg8(unsigned i, uint8_t value);
  uint8_t mem8(uint32_t base, uint16_t off);
  uint16_t mem16(uint32_t base, uint16_t off);
  void put8(uint32_t base, uint16_t off, uint8_t value);
  void put16(uint32_t base, uint16_t off, uint16_t value);
  void watch(uint32_t linear, unsigned size, WatchKind kind);
  void watch_access(uint32_t linear, unsigned size, WatchKind kind);
  void word_transfer(uint32_t address);
  void load_flags(uint16_t value);
  uint8_t get8(const Operand& o);
  uint16_t get16(const Operand& o);
  void set8(const Operand& o, uint8_t value);
  void set16(const Operand& o, uint16_t value);
  void push(uint16_t value);
  uint16_t pop();
  uint32_t data_base(unsigned default_segment) const;
  template <typename T> T alu(unsigned op, T a, T b);
  template <typename T> T inc_dec(T value, bool dec);
  template <typename T> T shift(unsigned op, T value, unsigned count);
  template <typename T> void set_szp(T value);
  template <typename T> void group3(const Operand& o, uint8_t prefix_rep);
  template <typename T> void string_op(uint8_t opcode, uint8_t rep, uint16_t start_ip);
  bool condition(unsigned code) const;
  void software_interrupt(uint8_t vector);
  void enter_vector(uint8_t vector);
  void divide_error();
  uint16_t port_in(uint16_t port, unsigned size);
  void port_out(uint16_t port, unsigned size, uint16_t value);
  void group5(const Operand& o, bool byte_operand);

  // char8_t, not uint8_t: a store into the 8088's memory cannot change the
  // registers, so the compiler keeps them in host registers across it.
  std::unique_ptr<char8_t[]> memory_;
  uint16_t r_[9] = {};       // AX CX DX BX SP BP SI DI, in the order of the 8088's encoding, and a 0
  uint16_t s_[4] = {};       // ES CS SS DS, likewise
  uint16_t ip_ = 0;
  uint32_t code_base_ = 0;     // CS * 16, set by code_segment_loaded()
  uint16_t flags_ = 0xF002;
  SegOff return_stub_;
  uint32_t stub_linear_;
  uint64_t instructions_ = 0;
  uint64_t cycles_ = 0;
  uint32_t eight_bit_bus_ = 1;   // 1: every word costs a second transfer
  uint64_t limit_ = 0;           // instructions_ value at which the run ends
  uint64_t due_at_ = ~0ull;      // instructions_ value at which due_handler_ runs
  uint64_t next_stop_ = 0;       // the fast loop runs while instructions_ is below it
  int segment_override_ = -1;    // of the current instruction
  bool stub_in_segment_ = false;  // the return stub lies in the code segment
  bool requested_ = false;       // a handler asked for the run to stop
  bool interrupt_line_ = false;  // a hardware interrupt waits for IF
  bool inhibit_ = false;         // the last instruction was STI, MOV SS or POP SS
  bool waiting_ = false;         // HLT with interrupts on: waiting for an interrupt
  bool halt_stop_ = false;       // HLT with interrupts off: the run ends
  bool rep_going_ = false;       // the current REP instruction has done an iteration
  bool single_step_ = false;
  bool watching_ = false;        // watches_ is not empty
  bool watch_hit_ = false;       // the current instruction touched a watch
  bool debugging_ = false;       // a breakpoint, watchpoint or single step is set
  std::vector<uint32_t> breakpoints_;
  std::vector<Watch> watches_;
  WatchHit last_watch_{0, WatchKind::read};
  InterruptHandler interrupt_handlers_[256];
  InterruptHandler other_interrupt_;
  PortInHandler port_in_;
  PortOutHandler port_out_;
  std::function<void(Cpu&)> due_handler_;
};

}  // namespace kit::cpu
