/*
 * Models the counter without ticking it: the value is worked out from the start of the period and
 * the clock, and one event marks the next moment to raise the request. A start copies count_ to
 * reload_ and schedules that event; period_event raises the request, begins a new period if the
 * old one is over, and schedules again.
 */
#include "platform/handheld/timer.h"

#include "platform/handheld/ports.h"

namespace kit::handheld {

Timer::Timer(Scheduler& scheduler, const Timing& timing, InterruptController& irq, const RatePort& rate)
    : scheduler_(scheduler), timing_(timing), irq_(irq), rate_(rate),
      event_(scheduler, [this](Instructions when) { period_event(when); }) {}

uint16_t Timer::counter() const {
  if (!running() || gap_mode()) return reload_;
  const uint64_t period = 0x10000u - reload_;
  const uint64_t counts = (scheduler_.now() - period_start_) / timing_.timer_count;
  // With reload_ FFF0h a period is 16 counts, so 20 counts after its start the counter reads
  // FFF4h.
  return static_cast<uint16_t>(reload_ + counts % period);
}

uint8_t Timer::read(uint8_t port) {
  if (port == ports::timer_count) return static_cast<uint8_t>(latch_);
  if (port == ports::timer_count + 1) return static_cast<uint8_t>(latch_ >> 8);
  return 0xFF;
}

void Timer::write(uint8_t port, uint8_t value) {
  switch (port) {
    case ports::timer_count:
      // Only count_ changes here; the running period keeps reload_ until the next start, restart
      // or wrap.
      count_ = static_cast<uint16_t>((count_ & 0xFF00) | value);
      break;
    case ports::timer_count + 1:
      count_ = static_cast<uint16_t>((count_ & 0x00FF) | value << 8);
      break;
    case ports::timer_control:
      control_ = value;
      if (running()) {
        start(scheduler_.now());
      } else {
        event_.cancel();
      }
      break;
    case ports::timer_latch:
      latch_ = counter();
      break;
    case ports::timer_restart:
      if (running()) start(scheduler_.now());
      break;
    default:
      break;
  }
}

void Timer::start(Instructions at) {
  reload_ = count_;
  period_start_ = at;
  schedule_next(at);
}

// Schedules the next moment after `at` the request is raised: in count mode at 8000h
// (when the period passes it) or at the wrap, in gap mode at the period's end.
void Timer::schedule_next(Instructions at) {
  if (gap_mode()) {
    event_.schedule(period_start_ + timing_.gap_period(rate_.code()));
    return;
  }
  const uint64_t period = 0x10000u - reload_;
  const uint64_t elapsed = (at - period_start_) / timing_.timer_count;
  const uint64_t to_half = reload_ < 0x8000 ? 0x8000u - reload_ : 0;
  // From 7FF0h the request comes after 16 counts, then at the wrap after 32,784. Once elapsed
  // equals to_half the wrap is chosen, which keeps the 8000h event from repeating at the same
  // instant. A reload of 8000h or more has only the wrap.
  const uint64_t next = to_half > elapsed ? to_half : period;
  event_.schedule(period_start_ + next * timing_.timer_count);
}

void Timer::period_event(Instructions when) {
  irq_.raise(ports::irq_gap);
  const uint64_t period = gap_mode() ? timing_.gap_period(rate_.code()) : (0x10000u - reload_) * timing_.timer_count;
  // False at the 8000h event, which lies inside the period and must not reload the counter.
  if (when - period_start_ >= period) {
    reload_ = count_;
    period_start_ = when;
  }
  schedule_next(when);
}

}  // namespace kit::handheld
