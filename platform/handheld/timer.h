#pragma once
// Ports 04h-08h: the timer, which is also the gap timer.
//
// A 16-bit up-counter. Port 04h (low) and 05h (high) take the count; a start
// (any value but 0 written to port 06h), a restart (any value to port 08h)
// and each wrap past FFFFh load the counter from it. Writing 0 to port 06h
// stops the timer. Port 07h latches the counter, whose low byte port 04h
// (high byte 05h) then reads.
//
// The control value chooses what the timer counts:
//  - bit 1 clear: timer counts (Timing::timer_count instructions each); the
//    request "timer period ended" (port 00h bit 1) is raised when the counter
//    reaches 8000h and when it wraps;
//  - bit 1 set (37h, the gap timer): the period is Timing::gap_period of the
//    serial rate at port 0Ah, and bit 1 is raised each time it ends without a
//    restart.
// Both modes repeat until stopped.

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/rate_port.h"
#include "platform/handheld/scheduler.h"

namespace kit::handheld {

class Timer : public PortDevice {
 public:
  Timer(Scheduler& scheduler, const Timing& timing, InterruptController& irq, const RatePort& rate);

  uint8_t read(uint8_t port) override;
  void write(uint8_t port, uint8_t value) override;

  bool running() const { return control_ != 0; }
  bool gap_mode() const { return (control_ & 0x02) != 0; }
  // The counter now (count mode).
  uint16_t counter() const;

 private:
  void start(Instructions at);
  void schedule_next(Instructions at);
  void period_event(Instructions when);

  Scheduler& scheduler_;
  const Timing& timing_;
  InterruptController& irq_;
  const RatePort& rate_;
  Event event_;
  uint16_t count_ = 0;        // written through ports 04h/05h
  uint16_t reload_ = 0;       // loaded at the start of the current period
  uint8_t control_ = 0;
  Instructions period_start_ = 0;
  uint16_t latch_ = 0;
};

}  // namespace kit::handheld
