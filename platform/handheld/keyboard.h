#pragma once
// The user at the handheld's keyboard: keys pressed and released at chosen
// moments of handheld time, as a script (the system shows a pressed key in
// its keyboard block: state 5 and the key's code; a released one as state 0
// and code 1Fh).
//
// Script (steps run in order, each after the previous one):
//   press(code)          the key goes down
//   release()            and up again
//   pause(n)             n instructions pass
//   wait_until(time)     until the instruction count reaches `time`

#include "platform/handheld/handheld_system.h"
#include "platform/handheld/step_script.h"

#include <functional>

namespace kit::handheld {

class Keyboard {
 public:
  Keyboard(Scheduler& scheduler, HandheldSystem& os) : os_(os), script_(scheduler) {}

  void press(uint8_t code) {
    script_.add([this, code](Instructions now) {
      os_.press_key(code);
      return now;
    });
  }
  void release() {
    script_.add([this](Instructions now) {
      os_.release_key();
      return now;
    });
  }
  void pause(Instructions n) {
    script_.add([n](Instructions now) { return now + n; });
  }
  // `reached` is called once every step before it is done.
  void then(std::function<void()> reached) {
    script_.add([reached = std::move(reached)](Instructions now) {
      reached();
      return now;
    });
  }
  void wait_until(Instructions time) {
    script_.add([time](Instructions now) { return now < time ? time : now; });
  }
  bool idle() const { return script_.finished(); }

 private:
  HandheldSystem& os_;
  StepScript script_;
};

}  // namespace kit::handheld
