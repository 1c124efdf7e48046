#pragma once
// A scripted sequence of steps on the instruction clock: what a peer device
// (the serial partner, the bar-code scanner) does, one step after another.
//
// A step is called when the one before it has finished. It returns the time
// at which it has finished (now, or later to take time), or kNever while it
// waits for a condition; poke() asks a waiting step again.

#include "platform/handheld/scheduler.h"

#include <deque>
#include <functional>

namespace kit::handheld {

class StepScript {
 public:
  using Step = std::function<Instructions(Instructions now)>;
  explicit StepScript(Scheduler& scheduler)
      : scheduler_(scheduler), event_(scheduler, [this](Instructions when) { run(when); }) {}

  void add(Step step) {
    const bool idle = steps_.empty();
    steps_.push_back(std::move(step));
    if (idle && !event_.pending()) run(scheduler_.now());
  }
  void poke() {
    if (!steps_.empty() && !event_.pending()) run(scheduler_.now());
  }
  bool finished() const { return steps_.empty(); }

 private:
  void run(Instructions now) {
    while (!steps_.empty()) {
      const Instructions done = steps_.front()(now);
      if (done == kNever) return;
      steps_.pop_front();
      if (done > now) {
        event_.schedule(done);
        return;
      }
    }
  }
  Scheduler& scheduler_;
  Event event_;
  std::deque<Step> steps_;
};

}  // namespace kit::handheld
