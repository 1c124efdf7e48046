/*
 * Keeps a single event going that counts a tick, raises the request and schedules itself again.
 */
#pragma once
// The system clock: raises request bit 0 once every Timing::tick.

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/ports.h"
#include "platform/handheld/scheduler.h"

namespace kit::handheld {

class ClockTick {
 public:
  ClockTick(Scheduler& scheduler, const Timing& timing, InterruptController& irq)
      : timing_(timing), irq_(irq), event_(scheduler, [this](Instructions when) { tick(when); }) {
    // The first tick comes one full period after construction.
    event_.schedule(scheduler.now() + timing_.tick);
  }
  uint64_t ticks() const { return ticks_; }

 private:
  void tick(Instructions when) {
    ++ticks_;
    irq_.raise(ports::irq_tick);
    // Counts from the time the event hands in, so each period follows straight on the last.
    event_.schedule(when + timing_.tick);
  }
  const Timing& timing_;
  InterruptController& irq_;
  Event event_;
  uint64_t ticks_ = 0;
};

}  // namespace kit::handheld
