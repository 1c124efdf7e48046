/*
 * Wires the simulated CPU to its devices and system and drives it through one run loop, to which
 * entry calls, far calls and idling all come down. A call sets stack and registers, pushes the
 * address of a return stub and runs until the stub is reached. The loop fires device events, skips
 * idle waiting, delivers interrupts and passes stops to a debugger if one watches. Time is the
 * CPU's instruction count, shared by the scheduler and every budget.
 */
#include "platform/handheld/machine.h"

#include "platform/handheld/address_names.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <iterator>
#include <utility>

namespace kit::handheld {

using cpu::Reg;
using cpu::SegOff;
using cpu::StopReason;

namespace {
// The registers of a register frame in frame order, with the CPU register of each.
constexpr std::pair<uint16_t Registers::*, Reg> frame_order[] = {
    {&Registers::ax, Reg::ax}, {&Registers::bx, Reg::bx}, {&Registers::cx, Reg::cx}, {&Registers::dx, Reg::dx},
    {&Registers::si, Reg::si}, {&Registers::di, Reg::di}, {&Registers::ds, Reg::ds}, {&Registers::es, Reg::es}};
// Eight words make 16 bytes; a register's index in the table times two is its offset from BP, so
// the table's order is the frame's layout.
constexpr uint16_t frame_size = 2 * std::size(frame_order);
}  // namespace

// The devices take references to one another, and members are built in the order the class
// declares them, not in the order of this list. The callbacks set below capture this, so a Machine
// must stay where it was built.
Machine::Machine(const Timing& timing)
    : timing_(timing),
      scheduler_([this] { return cpu_.instructions(); }),
      timer_(scheduler_, timing_, irq_, rate_),
      peripheral_(scheduler_, irq_),
      usart_(scheduler_, timing_, irq_, rate_, peripheral_),
      serial_(scheduler_, usart_, irq_, rate_),
      scanner_(scheduler_, peripheral_, irq_),
      clock_(scheduler_, timing_, irq_),
      os_(cpu_, timing_, irq_, peripheral_),
      keyboard_(scheduler_, os_) {
  bus_.attach(irq_, {ports::irq, ports::irq_clear});
  bus_.attach(timer_, {ports::timer_count, ports::timer_count + 1, ports::timer_control, ports::timer_latch,
                       ports::timer_restart});
  bus_.attach(rate_, {ports::rate});
  bus_.attach(peripheral_, {ports::peripheral});
  bus_.attach(usart_, {ports::usart_data, ports::usart_control});
  cpu_.on_port_in([this](cpu::Cpu&, uint16_t port, unsigned size) { return bus_.in(port, size); });
  cpu_.on_port_out([this](cpu::Cpu&, uint16_t port, unsigned size, uint16_t value) { bus_.out(port, size, value); });
  // A change while a single step holds interrupts keeps the line low; step_once works the line out
  // anew when it ends.
  irq_.on_change([this](bool pending) { cpu_.set_interrupt_line(pending && !holding_interrupts_); });
  // Device events run inside the CPU's runs, at their instruction counts;
  // the emulation stops only to deliver an interrupt or at a run's end.
  scheduler_.on_earlier([this](Instructions) { cpu_.due_at(scheduler_.next_due()); });
  cpu_.on_due([this](cpu::Cpu&) { run_due_events(); });
  // enter() and idle() use whatever stack is set, so there must be one before the first call.
  cpu_.set(Reg::ss, layout::stack_segment);
  cpu_.set(Reg::sp, layout::stack_top);
}

bool Machine::waiting_in_idle_loop() const {
  const SegOff loop = os_.idle_loop();
  return cpu_.get(Reg::cs) == loop.seg && cpu_.get(Reg::ip) == loop.off + HandheldSystem::idle_jump &&
         cpu_.flag(cpu::Flag::interrupt) && !irq_.pending_vector();
}

// The next due time is asked for after the events have run, since an event may schedule another.
void Machine::run_due_events() {
  scheduler_.run_due();
  cpu_.due_at(scheduler_.next_due());
}

std::string Machine::where() const { return describe_address(os_, SegOff{cpu_.get(Reg::cs), cpu_.get(Reg::ip)}); }

std::vector<SegOff> Machine::recent_instructions() const {
  std::vector<SegOff> recent;
  // Counts back from the next free slot: with 16 entries and history_next_ 3, i = 16 gives slot 3,
  // the oldest, and i = 1 slot 2, the newest.
  for (size_t i = history_count_; i > 0; --i) recent.push_back(history_[(history_next_ + history_size - i) % history_size]);
  return recent;
}

cpu::RunResult Machine::step() {
  if (trace_) trace_(*this);
  // Taken before the run, which moves CS:IP.
  const SegOff at{cpu_.get(Reg::cs), cpu_.get(Reg::ip)};
  const cpu::RunResult r = cpu_.run(1);
  // A stop before anything was executed leaves no entry.
  if (r.executed != 0) {
    history_[history_next_] = at;
    history_next_ = (history_next_ + 1) % history_size;
    history_count_ = std::min(history_count_ + 1, history_size);
  }
  return r;
}

cpu::RunResult Machine::step_once() {
  // An interrupt that comes due waits until the program runs on, as gdb
  // users expect of a single step.
  holding_interrupts_ = true;
  cpu_.set_interrupt_line(false);
  // A destructor does this so that the line is also restored when the step throws.
  struct Release {
    Machine& m;
    ~Release() {
      m.holding_interrupts_ = false;
      m.cpu_.set_interrupt_line(m.irq_.pending_vector().has_value());
    }
  } release{*this};
  return step();
}

StopReason Machine::run_until(Instructions end) {
  // While a debugger watches, runs are cut into slices so that it sees gdb's
  // Ctrl-C soon also in code that holds interrupts off.
  constexpr Instructions monitored_slice = 100'000;
  // The history covers the latest run alone. history_next_ may stay where it is, as reading goes
  // back from it.
  history_count_ = 0;
  for (;;) {
    // Comes before the check of the end, so events due exactly at the end still fire.
    run_due_events();
    if (now() >= end) return StopReason::budget;
    if (monitor_) monitor_->before_run();
    // Asked after before_run(), so a change of mode made there counts for this round.
    const bool single_step = monitor_ && monitor_->stepping();
    if (!single_step && waiting_in_idle_loop()) {
      // The idle loop's JMP $ changes nothing: time goes on to the next event.
      cpu_.skip(std::min(end, scheduler_.next_due()) - now());
      continue;
    }
    cpu::RunResult r;
    try {
      // The last instructions of a budget, and all while tracing, run one at
      // a time, so that a failure can show them.
      const Instructions left = end - now() - history_size;
      // `left` counts only while more than history_size instructions remain: of 1000, 984 run in
      // one go and the last 16 singly. A monitor shortens the long runs to its slice.
      r = single_step                            ? step_once()
          : trace_ || end - now() <= history_size ? step()
                                                  : cpu_.run(monitor_ ? std::min(left, monitored_slice) : left);
    } catch (const cpu::CpuFault& e) {
      throw SimulationError(std::string(e.what()) + " (the program at " + where() + ")");
    } catch (const UnservedInterrupt& e) {
      // Must come before the throw, so that whoever catches the error finds CS:IP in the program
      // and not in the stub.
      os_.leave_unserved_stub();
      throw SimulationError(e.what());
    }
    if (single_step && r.executed > 0 && (r.reason == StopReason::budget || r.reason == StopReason::breakpoint)) {
      // A breakpoint at the next instruction is gdb's to see as the step's end.
      monitor_->stopped(RunMonitor::Stop::step);
      continue;
    }
    switch (r.reason) {
      // The budget of this slice, not of the whole run; the check at the top of the loop decides
      // when that ends.
      case StopReason::budget:
        if (monitor_) monitor_->poll();
        break;
      case StopReason::interrupt:
        if (monitor_) {
          monitor_->poll();
          // The request stays pending, and is delivered once the monitor no longer steps.
          if (monitor_->stepping()) break;  // the step comes first
        }
        if (auto vector = irq_.pending_vector()) cpu_.deliver_interrupt(*vector);
        break;
      case StopReason::halted:
        throw SimulationError("the handheld program halted at " + where());
      case StopReason::breakpoint:
      case StopReason::watchpoint:
      case StopReason::step:
        if (!monitor_) return r.reason;
        monitor_->stopped(r.reason == StopReason::breakpoint   ? RunMonitor::Stop::breakpoint
                          : r.reason == StopReason::watchpoint ? RunMonitor::Stop::watchpoint
                                                               : RunMonitor::Stop::step);
        break;
      case StopReason::returned:
      case StopReason::requested:
        return r.reason;
    }
  }
}

// A budget from set_budget() replaces the caller's, also in the message. Any other stop is
// returned, and the caller must check it.
StopReason Machine::run(Instructions budget) {
  budget = budget_.value_or(budget);
  const StopReason reason = run_until(now() + budget);
  if (reason == StopReason::budget) {
    throw SimulationError("the handheld program did not finish within " + std::to_string(budget) +
                          " instructions (at " + where() + ")");
  }
  return reason;
}

void Machine::enter(uint16_t code_segment, uint16_t offset) {
  // Segment first, then offset, as a far call leaves them, so that the routine's far return lands
  // on the stub and ends the run.
  cpu_.push16(cpu_.return_stub().seg);
  cpu_.push16(cpu_.return_stub().off);
  cpu_.set(Reg::cs, code_segment);
  cpu_.set(Reg::ip, offset);
  // Programs call with interrupts on and the direction flag clear.
  cpu_.set_flag(cpu::Flag::interrupt, true);
  cpu_.set_flag(cpu::Flag::direction, false);
}

// SS, SP, BP, CS, IP and the flags are not in the table; callers set them apart.
void Machine::set_registers(const Registers& r) {
  for (const auto& [field, reg] : frame_order) cpu_.set(reg, r.*field);
}

Registers Machine::registers() const {
  Registers r;
  for (const auto& [field, reg] : frame_order) r.*field = cpu_.get(reg);
  return r;
}

EntryResult Machine::call_entry(uint16_t code_segment, uint16_t offset, const Registers& in, Instructions budget) {
  // The frame sits on the caller's stack: BP+0 AX up to BP+0Eh ES.
  constexpr uint16_t frame = layout::stack_top - frame_size;
  auto slot = [](unsigned i) { return SegOff{layout::stack_segment, static_cast<uint16_t>(frame + 2 * i)}; };
  for (unsigned i = 0; i < std::size(frame_order); ++i) cpu_.write16(slot(i), in.*frame_order[i].first);
  cpu_.set(Reg::ss, layout::stack_segment);
  // SP at the frame's start puts the return address below it, out of the frame's way.
  cpu_.set(Reg::sp, frame);
  cpu_.set(Reg::bp, frame);
  set_registers(in);
  const Instructions start = now();
  enter(code_segment, offset);
  if (run(budget) != StopReason::returned) throw SimulationError("the entry did not return to its caller");
  const uint8_t status = cpu_.get(cpu::Reg8::al);
  Registers out;
  // Results are read from the frame, which the entry may have changed, and not from the CPU
  // registers it left behind.
  for (unsigned i = 0; i < std::size(frame_order); ++i) out.*frame_order[i].first = cpu_.read16(slot(i));
  // A frame AX of 1234h and a returned AL of 05h give 1205h.
  out.ax = static_cast<uint16_t>((out.ax & 0xFF00) | status);
  set_registers(out);
  cpu_.set(Reg::sp, layout::stack_top);
  return EntryResult{status, out, now() - start};
}

Registers Machine::far_call(uint16_t code_segment, uint16_t offset, const Registers& in, Instructions budget) {
  cpu_.set(Reg::ss, layout::stack_segment);
  cpu_.set(Reg::sp, layout::stack_top);
  set_registers(in);
  enter(code_segment, offset);
  if (run(budget) != StopReason::returned) throw SimulationError("the far call did not return to its caller");
  return registers();
}

void Machine::on_port_access(PortAccessSink sink) {
  // Wrapping an empty sink would make the next port access call an empty function, which throws.
  if (!sink) {
    bus_.watch({});
    return;
  }
  bus_.watch([this, sink = std::move(sink)](uint8_t port, uint8_t value, bool out) {
    sink(PortAccess{now(), port, value, out});
  });
}

void Machine::idle(Instructions n) {
  const SegOff loop = os_.idle_loop();
  cpu_.set(Reg::cs, loop.seg);
  cpu_.set(Reg::ip, loop.off);
  // Goes past run(), so using up n is no error and set_budget() has no effect. CS:IP stays in the
  // loop afterwards.
  run_until(now() + n);
}

}  // namespace kit::handheld
