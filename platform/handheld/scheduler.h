#pragma once
// Timed events of the device models, on the instruction clock.
//
// Each device owns its Event slots and schedules them at an instruction count;
// the machine runs the CPU up to the earliest one and fires every event that
// is due. A slot holds one time: scheduling it again moves it.

#include "platform/handheld/timing.h"

#include <functional>
#include <vector>

namespace kit::handheld {

class Scheduler;

class Event {
 public:
  Event(Scheduler& scheduler, std::function<void(Instructions when)> action);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void schedule(Instructions when);
  void cancel();
  bool pending() const { return when_ != kNever; }
  Instructions when() const { return when_; }

 private:
  friend class Scheduler;
  Scheduler& scheduler_;
  std::function<void(Instructions when)> action_;
  Instructions when_ = kNever;
};

class Scheduler {
 public:
  using Clock = std::function<Instructions()>;
  explicit Scheduler(Clock now) : now_(std::move(now)) {}

  Instructions now() const { return now_(); }
  // The earliest pending event, or kNever.
  Instructions next_due() const;
  // Fires, in time order, every event due at or before now().
  void run_due();
  // Called whenever an event is scheduled earlier than before, so that the
  // machine can end the current CPU run in time.
  void on_earlier(std::function<void(Instructions)> notify) { on_earlier_ = std::move(notify); }

 private:
  friend class Event;
  void moved(Event& event);
  Clock now_;
  std::vector<Event*> events_;
  std::function<void(Instructions)> on_earlier_;
};

}  // namespace kit::handheld
