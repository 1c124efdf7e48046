#pragma once
// A debugger watching the handheld's runs (hhsim --gdb, tools/hhsim_gdb.h).
// The machine calls it before every run of its CPU, now and then while the
// program runs, and whenever the CPU stops for a breakpoint, a watchpoint or
// the end of a single step; it may hold the machine there for as long as it
// likes, simulated time standing still.

namespace kit::handheld {

class RunMonitor {
 public:
  enum class Stop { breakpoint, watchpoint, step };
  virtual ~RunMonitor() = default;
  // Before the CPU runs from CS:IP (at a call's entry, after an interrupt was
  // delivered, after a stop): a breakpoint at CS:IP is the monitor's to see,
  // as the CPU executes the instruction a run starts at.
  virtual void before_run() = 0;
  // Now and then while the program runs, at an instruction of its own (before
  // an interrupt is taken): the debugger may stop it here (gdb's Ctrl-C).
  virtual void poll() = 0;
  virtual void stopped(Stop why) = 0;
  // While true the machine runs one instruction at a time, delivers no
  // interrupt (it waits until the program runs on) and skips no idle loop.
  virtual bool stepping() const = 0;
};

}  // namespace kit::handheld
