#pragma once
// The simulated handheld: an 8088 (platform/cpu) with the handheld's devices
// on its I/O bus, its operating system, and the ways a test or a front end
// drives it.
//
// Devices (each in its own header, all reachable from here):
//   irq()        ports 00h/01h   InterruptController
//   timer()      ports 04h-08h   Timer (timer and gap timer)
//   rate()       port 0Ah        RatePort
//   peripheral() port 0Bh        PeripheralControl (tones, power, bar-code line)
//   usart()      ports 10h/11h   Usart8251
//   serial()     the serial partner on the USART's line (SerialPeer)
//   scanner()    the bar-code reader on the bar-code line (BarcodeScanner)
//   clock()      the system tick (ClockTick)
//   os()         HandheldSystem: system area, int 1Ah, RAM files, SYOS
//   keyboard()   the user pressing keys at chosen moments (Keyboard)
//
// on_port_access(sink) shows every IN and OUT with its value and time
// (port_trace.h); PortTrace collects them.
//
// Time is the instruction count (Timing, timing.h). Hardware interrupts are
// delivered through the vector table when IF and the enable bits of port 00h
// allow.
//
// Calls:
//   call_entry(code, offset, regs)   an entry as the handheld calls one: the
//       registers saved as a register frame, BP at it, a far call, then every
//       register reloaded from the frame except AL (the status).
//   far_call(code, offset, regs)     a plain far call with these registers.
//   Both call with interrupts on and the direction flag clear, as programs
//   run on the handheld; BasicRuntime::call (basic_runtime.h) likewise.
//   idle(n)                          n instructions of the system's idle loop
//       (interrupts on), for time to pass between calls. While the loop only
//       waits for an interrupt, its instructions are counted, not run.
// A call that does not come back within its budget throws SimulationError:
// a program that runs wild is known by its instruction count alone, so that
// every host gives the same result.
//
// set_monitor(m): a debugger (run_monitor.h) sees every run and every stop
// for a breakpoint, watchpoint or single step; without one such a stop ends
// the run.

#include "platform/cpu/cpu.h"
#include "platform/handheld/barcode_scanner.h"
#include "platform/handheld/clock_tick.h"
#include "platform/handheld/handheld_system.h"
#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/keyboard.h"
#include "platform/handheld/peripheral_control.h"
#include "platform/handheld/port_bus.h"
#include "platform/handheld/port_trace.h"
#include "platform/handheld/rate_port.h"
#include "platform/handheld/run_monitor.h"
#include "platform/handheld/scheduler.h"
#include "platform/handheld/serial_peer.h"
#include "platform/handheld/timer.h"
#include "platform/handheld/timing.h"
#include "platform/handheld/usart8251.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <stdexcept>

namespace kit::handheld {

class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The registers a register frame holds, in frame order (BP+0 .. BP+0Eh).
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  bool operator==(const Registers&) const = default;
};

struct EntryResult {
  uint8_t status;       // AL
  Registers registers;  // as the caller reloads them
  Instructions took;
};

class Machine {
 public:
  static constexpr Instructions default_budget = 50'000'000;  // 100 s of handheld time

  explicit Machine(const Timing& timing = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  cpu::Cpu& cpu() { return cpu_; }
  const Timing& timing() const { return timing_; }
  Scheduler& scheduler() { return scheduler_; }
  Instructions now() const { return cpu_.instructions(); }

  InterruptController& irq() { return irq_; }
  Timer& timer() { return timer_; }
  RatePort& rate() { return rate_; }
  PeripheralControl& peripheral() { return peripheral_; }
  Usart8251& usart() { return usart_; }
  SerialPeer& serial() { return serial_; }
  BarcodeScanner& scanner() { return scanner_; }
  ClockTick& clock() { return clock_; }
  HandheldSystem& os() { return os_; }
  Keyboard& keyboard() { return keyboard_; }

  // Every port access from now on goes to `sink` (an empty one ends it).
  void on_port_access(PortAccessSink sink);

  // Pushes the far call's return address and goes to code_segment:offset,
  // with IF set and DF clear; run() then runs the call.
  void enter(uint16_t code_segment, uint16_t offset);
  EntryResult call_entry(uint16_t code_segment, uint16_t offset, const Registers& in,
                         Instructions budget = default_budget);
  Registers far_call(uint16_t code_segment, uint16_t offset, const Registers& in,
                     Instructions budget = default_budget);
  void idle(Instructions n);

  // Runs from CS:IP, delivering interrupts and firing device events, until
  // the far-call return stub is reached, a handler stops the CPU or a
  // breakpoint, watchpoint or single step does (cpu.h); throws
  // SimulationError when the budget runs out first.
  cpu::StopReason run(Instructions budget);
  // The debugger that watches the runs (none: nullptr).
  void set_monitor(RunMonitor* monitor) { monitor_ = monitor; }
  // Every later run gets this budget, whatever its caller asked for.
  void set_budget(Instructions budget) { budget_ = budget; }

  // CS:IP as "11B5:008D (HNBC+008D)": where the program is, and in which file.
  std::string where() const;
  // Where the last instructions before a failure began, oldest first: the
  // last `history_size` of a run that used up its budget (those are run one
  // at a time), or of every run while a trace is on.
  static constexpr size_t history_size = 16;
  std::vector<cpu::SegOff> recent_instructions() const;
  // Every instruction from now on is shown to `trace` before it runs (an
  // empty one ends it); instructions then run one at a time.
  void on_instruction(std::function<void(const Machine&)> trace) { trace_ = std::move(trace); }

 private:
  // Runs until the instruction count reaches `end` (reason budget), the
  // return stub is reached, a handler or a debugger stop ends the run.
  cpu::StopReason run_until(Instructions end);
  // Fires the device events that are due and tells the CPU when the next is.
  void run_due_events();
  // The CPU is at the JMP $ of the idle loop with interrupts on and none waiting.
  bool waiting_in_idle_loop() const;
  void set_registers(const Registers& r);
  // One instruction for the monitor's single step, no interrupt taken.
  cpu::RunResult step_once();
  Registers registers() const;
  // Runs one instruction, noting where it began.
  cpu::RunResult step();

  Timing timing_;
  RunMonitor* monitor_ = nullptr;
  bool holding_interrupts_ = false;  // during a single step
  std::optional<Instructions> budget_;
  std::function<void(const Machine&)> trace_;
  std::vector<cpu::SegOff> history_ = std::vector<cpu::SegOff>(history_size);
  size_t history_next_ = 0;
  size_t history_count_ = 0;
  cpu::Cpu cpu_;
  Scheduler scheduler_;
  PortBus bus_;
  InterruptController irq_;
  RatePort rate_;
  Timer timer_;
  PeripheralControl peripheral_;
  Usart8251 usart_;
  SerialPeer serial_;
  BarcodeScanner scanner_;
  ClockTick clock_;
  HandheldSystem os_;
  Keyboard keyboard_;
};

// Collects every port access while it exists.
class PortTrace {
 public:
  explicit PortTrace(Machine& machine) : machine_(machine) {
    machine_.on_port_access([this](const PortAccess& a) { accesses_.push_back(a); });
  }
  ~PortTrace() { machine_.on_port_access({}); }
  PortTrace(const PortTrace&) = delete;
  PortTrace& operator=(const PortTrace&) = delete;

  const std::vector<PortAccess>& accesses() const { return accesses_; }
  // The values written to (out) or read from one port, in order.
  std::vector<uint8_t> values(uint8_t port, bool out) const {
    std::vector<uint8_t> v;
    for (const PortAccess& a : accesses_) {
      if (a.port == port && a.out == out) v.push_back(a.value);
    }
    return v;
  }
  void clear() { accesses_.clear(); }

 private:
  Machine& machine_;
  std::vector<PortAccess> accesses_;
};

}  // namespace kit::handheld
