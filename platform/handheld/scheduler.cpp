/*
 * Keeps the list of live events and fires the due ones by time. Events enter and leave the list in
 * their constructor and destructor, so the scheduler must outlive them.
 */
#include "platform/handheld/scheduler.h"

#include <algorithm>

namespace kit::handheld {

Event::Event(Scheduler& scheduler, std::function<void(Instructions when)> action)
    : scheduler_(scheduler), action_(std::move(action)) {
  scheduler_.events_.push_back(this);
}

Event::~Event() { std::erase(scheduler_.events_, this); }

void Event::schedule(Instructions when) {
  when_ = when;
  scheduler_.moved(*this);
}

void Event::cancel() { when_ = kNever; }

Instructions Scheduler::next_due() const {
  Instructions next = kNever;
  for (const Event* e : events_) next = std::min(next, e->when_);
  return next;
}

void Scheduler::moved(Event& event) {
  if (on_earlier_ && event.when_ != kNever) on_earlier_(event.when_);
}

void Scheduler::run_due() {
  for (;;) {
    Event* first = nullptr;
    for (Event* e : events_) {
      // The strict comparison lets the event constructed first win a tie.
      if (e->when_ != kNever && (!first || e->when_ < first->when_)) first = e;
    }
    if (!first || first->when_ > now()) return;
    const Instructions when = first->when_;
    // Cleared before the action runs, so that the action can schedule its own event again.
    first->when_ = kNever;
    first->action_(when);
  }
}

}  // namespace kit::handheld
