/*
 * Holds the registers, memory access and debugger stops of the emulated 8088, and the loop that
 * decides when a run ends. run() makes its full set of checks, executes one instruction with
 * step(), then lets run_fast() go on while no check is needed. The two share next_stop_: whatever
 * needs attention sooner lowers it, usually to 0, and control comes back to the checks. State left
 * by an instruction, such as waiting_ or watch_hit_, is acted on at the top of the loop.
 */
#include "platform/cpu/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kit::cpu {

namespace {

// Register indexes in the 8088's encoding order.
enum : unsigned { ax, cx, dx, bx, sp, bp, si, di };
enum : unsigned { es, cs, ss, ds };

// FLAGS bits that the 8088 keeps; the others read as 1 (1, 12-15) or 0 (3, 5).
constexpr uint16_t flags_kept = 0x0FD5;
// With these masks a FLAGS value of 0 is stored as F002 and FFFF as FFD7.
constexpr uint16_t flags_fixed = 0xF002;

// The digit count is a minimum width: linear 100000h asked for with 5 digits still prints all 6.
std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

Cpu::Cpu(SegOff return_stub)
    : memory_(new char8_t[memory_size]()), return_stub_(return_stub), stub_linear_(return_stub.linear()) {
  code_segment_loaded();
}

Cpu::~Cpu() = default;

std::string Cpu::where() const { return hex(get(Reg::cs), 4) + ":" + hex(get(Reg::ip), 4); }

uint16_t Cpu::get(Reg r) const {
  switch (r) {
    case Reg::ax: return r_[ax];
    case Reg::bx: return r_[bx];
    case Reg::cx: return r_[cx];
    case Reg::dx: return r_[dx];
    case Reg::si: return r_[si];
    case Reg::di: return r_[di];
    case Reg::bp: return r_[bp];
    case Reg::sp: return r_[sp];
    case Reg::ip: return ip_;
    case Reg::cs: return s_[cs];
    case Reg::ds: return s_[ds];
    case Reg::es: return s_[es];
    case Reg::ss: return s_[ss];
    case Reg::flags: return flags_;
  }
  return 0;
}

void Cpu::set(Reg r, uint16_t value) {
  switch (r) {
    case Reg::ax: r_[ax] = value; break;
    case Reg::bx: r_[bx] = value; break;
    case Reg::cx: r_[cx] = value; break;
    case Reg::dx: r_[dx] = value; break;
    case Reg::si: r_[si] = value; break;
    case Reg::di: r_[di] = value; break;
    case Reg::bp: r_[bp] = value; break;
    case Reg::sp: r_[sp] = value; break;
    case Reg::ds: s_[ds] = value; break;
    case Reg::es: s_[es] = value; break;
    case Reg::ss: s_[ss] = value; break;
    case Reg::flags:
      flags_ = static_cast<uint16_t>((value & flags_kept) | flags_fixed);
      next_stop_ = 0;  // IF or TF may be on now
      break;
    // A program sent elsewhere no longer waits at its HLT or in its REP.
    case Reg::ip:
      ip_ = value;
      waiting_ = rep_going_ = false;
      break;
    case Reg::cs:
      s_[cs] = value;
      waiting_ = rep_going_ = false;
      // pc() adds IP to the cached code_base_, so a CS change that skipped this call would go on
      // fetching from the old segment.
      code_segment_loaded();
      break;
  }
}

uint8_t Cpu::get(Reg8 r) const {
  const unsigned i = static_cast<unsigned>(r);
  // Reg8 lists low and high halves in turn, so the table picks the word and an odd index means its
  // high byte: dh is 7, which gives r_[dx] >> 8.
  return static_cast<uint8_t>(r_[(unsigned[]){ax, ax, bx, bx, cx, cx, dx, dx}[i]] >> (i & 1 ? 8 : 0));
}

void Cpu::set(Reg8 r, uint8_t value) {
  const unsigned i = static_cast<unsigned>(r);
  uint16_t& word = r_[(unsigned[]){ax, ax, bx, bx, cx, cx, dx, dx}[i]];
  word = i & 1 ? static_cast<uint16_t>((word & 0x00FF) | value << 8) : static_cast<uint16_t>((word & 0xFF00) | value);
}

void Cpu::set_flag(uint16_t mask, bool on) { set(Reg::flags, on ? flags_ | mask : flags_ & ~mask); }

namespace {
void check_range(uint32_t linear, uint64_t count) {
  // The first test keeps the subtraction from wrapping, and subtracting instead of adding keeps a
  // huge count from overflowing. A word at FFFFF fails, as only one byte is left there, while a
  // count of 0 at 100000 passes.
  if (linear > Cpu::memory_size || count > Cpu::memory_size - linear) {
    throw CpuFault("memory access of " + std::to_string(count) + " byte(s) at linear " + hex(linear, 5) +
                   "h is outside the 1 MB memory");
  }
}
}  // namespace

// These accessors do not go through watch(), so an image load or a handler's own reads and writes
// trip no watchpoint.
uint8_t Cpu::read8(uint32_t linear) const {
  check_range(linear, 1);
  return static_cast<uint8_t>(memory_[linear]);
}

uint16_t Cpu::read16(uint32_t linear) const {
  check_range(linear, 2);
  return static_cast<uint16_t>(memory_[linear] | memory_[linear + 1] << 8);
}

void Cpu::write8(uint32_t linear, uint8_t value) {
  check_range(linear, 1);
  memory_[linear] = static_cast<char8_t>(value);
}

void Cpu::write16(uint32_t linear, uint16_t value) {
  check_range(linear, 2);
  memory_[linear] = static_cast<char8_t>(value);
  memory_[linear + 1] = static_cast<char8_t>(value >> 8);
}

std::vector<uint8_t> Cpu::read_bytes(uint32_t linear, uint32_t count) const {
  check_range(linear, count);
  std::vector<uint8_t> bytes(count);
  if (count) std::memcpy(bytes.data(), memory_.get() + linear, count);
  return bytes;
}

void Cpu::write_bytes(uint32_t linear, std::span<const uint8_t> bytes) {
  check_range(linear, bytes.size());
  if (!bytes.empty()) std::memcpy(memory_.get() + linear, bytes.data(), bytes.size());
}

void Cpu::push16(uint16_t value) {
  // The cast wraps SP within 16 bits, so a push at SP 0 lands at offset FFFE.
  auto sp = static_cast<uint16_t>(get(Reg::sp) - 2);
  set(Reg::sp, sp);
  write16(SegOff{get(Reg::ss), sp}, value);
}

void Cpu::on_interrupt(uint8_t vector, InterruptHandler handler) { interrupt_handlers_[vector] = std::move(handler); }
void Cpu::on_other_interrupt(InterruptHandler handler) { other_interrupt_ = std::move(handler); }
void Cpu::on_port_in(PortInHandler handler) { port_in_ = std::move(handler); }
void Cpu::on_port_out(PortOutHandler handler) { port_out_ = std::move(handler); }

// Tests neither IF nor the interrupt line itself; the caller does that, typically after run() has
// returned `interrupt`.
void Cpu::deliver_interrupt(uint8_t vector) {
  // An interrupt taken at a HLT returns after it; one taken between the
  // iterations of a REP instruction returns to its prefixes.
  waiting_ = rep_going_ = false;
  enter_vector(vector);
  // Acknowledging and entering a hardware interrupt (its pushes and vector
  // reads count as word transfers).
  cycles_ += 61;
}

// Every change to the breakpoints, watches or single step must end here, because run() reads the
// cached debugging_. Clearing next_stop_ makes a change from inside a handler take effect during
// the same run.
void Cpu::update_debugging() {
  watching_ = !watches_.empty();
  debugging_ = debugging();
  next_stop_ = 0;
}

void Cpu::add_breakpoint(uint32_t linear) {
  // Breakpoints are compared with pc(), which is masked to 20 bits, so an address of 100000h or
  // more never matches.
  if (std::find(breakpoints_.begin(), breakpoints_.end(), linear) == breakpoints_.end()) breakpoints_.push_back(linear);
  update_debugging();
}

void Cpu::remove_breakpoint(uint32_t linear) {
  std::erase(breakpoints_, linear);
  update_debugging();
}

void Cpu::add_watchpoint(uint32_t linear, uint32_t length, WatchKind kind) {
  const Watch w{linear, length, kind};
  if (std::find(watches_.begin(), watches_.end(), w) == watches_.end()) watches_.push_back(w);
  update_debugging();
}

void Cpu::remove_watchpoint(uint32_t linear, uint32_t length, WatchKind kind) {
  // Only an identical entry goes: a watch added as `access` stays when removed as `read`.
  std::erase(watches_, Watch{linear, length, kind});
  update_debugging();
}

void Cpu::set_single_step(bool on) {
  single_step_ = on;
  update_debugging();
}

void Cpu::watch(uint32_t linear, unsigned size, WatchKind kind) {
  for (const Watch& w : watches_) {
    if ((static_cast<unsigned>(w.kind) & static_cast<unsigned>(kind)) == 0) continue;
    for (unsigned i = 0; i < size; ++i) {
      const uint32_t byte = (linear + i) & (memory_size - 1);
      // One unsigned comparison tests both ends: for a watch at 100h of length 4, byte 103h gives
      // 3 and hits, while FFh wraps to a huge value and misses.
      if (byte - w.linear < w.length) {
        // Keeps the first hit until run() reports it, even if the same instruction touches more
        // watched bytes.
        if (!watch_hit_) last_watch_ = WatchHit{byte, kind};
        watch_hit_ = true;
        next_stop_ = 0;
        return;
      }
    }
  }
}

RunResult Cpu::run(uint64_t budget) {
  const uint64_t start = instructions_;
  // The budget counts from the present total: with 1000 instructions done, a budget of 50 ends the
  // run at 1050.
  limit_ = start + budget;
  // A stop requested before the run began is dropped here.
  requested_ = false;
  bool first = true;
  auto result = [&](StopReason reason) { return RunResult{reason, instructions_ - start}; };
  for (;;) {
    // What the last instruction asks for.
    if (halt_stop_) {
      halt_stop_ = false;
      return result(StopReason::halted);
    }
    // Tested before the return stub, so a watched access by the returning instruction is reported
    // first; the next run() then gives `returned` with 0 executed.
    if (watch_hit_) {
      watch_hit_ = false;
      return result(StopReason::watchpoint);
    }
    if (single_step_ && !first) return result(StopReason::step);
    // Between two instructions, in the order that decides which stop wins.
    if (pc() == stub_linear_) return result(StopReason::returned);
    if (instructions_ >= due_at_) {
      // Cleared before the call so that the handler can set its next time with due_at(); clearing
      // afterwards would erase it.
      due_at_ = ~0ull;
      if (due_handler_) due_handler_(*this);
    }
    if (requested_) return result(StopReason::requested);
    if (instructions_ >= limit_) return result(StopReason::budget);
    // Comes before the HLT test so that a waiting interrupt can end the wait; waiting_ stays set
    // until deliver_interrupt() or a new CS or IP clears it.
    if (interrupt_line_ && (flags_ & Flag::interrupt) && !inhibit_) return result(StopReason::interrupt);
    if (waiting_) {
      // At a HLT with interrupts on, time goes on to the next due work.
      if (due_at_ == ~0ull) return result(StopReason::halted);
      // With 100 instructions done, work due at 250 and the limit at 200, the count jumps to 200
      // and the run ends by budget, still waiting. The skipped count is part of `executed`.
      instructions_ = std::min(due_at_, limit_);
      continue;
    }
    if (debugging_ && !first && std::find(breakpoints_.begin(), breakpoints_.end(), pc()) != breakpoints_.end()) {
      return result(StopReason::breakpoint);
    }
    first = false;

    const bool trap = flags_ & Flag::trap;
    // Must be set before step(): a handler called in it may lower next_stop_ through
    // request_stop() or due_at(), and setting it afterwards would lose that.
    next_stop_ = std::min(limit_, due_at_);
    step();
    // Single step: the trap follows an instruction that began and ended with
    // TF set, and not one after which the 8088 holds interrupts off.
    if (trap && (flags_ & Flag::trap) && !inhibit_) software_interrupt(1);

    // The fast loop: nothing to look at between instructions until the
    // next stop, which an instruction or a handler brings forward.
    if (debugging_ || stub_in_segment_ || halt_stop_ || waiting_ || (flags_ & Flag::trap) ||
        (interrupt_line_ && (flags_ & Flag::interrupt))) {
      continue;
    }
    run_fast();
  }
}

RunResult Cpu::far_call(SegOff entry, uint64_t budget) {
  // The segment goes first so that RETF finds the offset on top. With SP at 100h, F000 of the
  // default stub lands at FEh and FFF0 at FCh.
  push16(return_stub_.seg);
  push16(return_stub_.off);
  set(Reg::cs, entry.seg);
  set(Reg::ip, entry.off);
  // If this stops for another reason than `returned`, continue with run(); another far_call()
  // would push a second return address.
  return run(budget);
}

}  // namespace kit::cpu
