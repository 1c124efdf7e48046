#pragma once
// hhsim's port trace: every IN and OUT as a line with its time, port,
// direction and value. A polling loop repeats the same few accesses
// thousands of times, so a cycle of up to four accesses that comes round
// again is shown once, followed by a line that says how often it repeated.

#include "platform/handheld/port_trace.h"
#include "platform/handheld/timing.h"

#include <deque>
#include <iosfwd>
#include <vector>

namespace kit::handheld {

class PortTracePrinter {
 public:
  static constexpr size_t max_cycle = 4;

  PortTracePrinter(std::ostream& out, const Timing& timing) : out_(out), timing_(timing) {}
  void add(const PortAccess& access);
  // Ends a pending cycle (prints its repeat line and what it held back).
  void flush();

 private:
  static bool same(const PortAccess& a, const PortAccess& b) {
    return a.port == b.port && a.value == b.value && a.out == b.out;
  }
  void print(const PortAccess& access);

  std::ostream& out_;
  const Timing& timing_;
  std::deque<PortAccess> printed_;   // the last accesses printed
  std::vector<PortAccess> cycle_;    // the cycle that repeats, if any
  std::vector<PortAccess> matched_;  // accesses of the cycle's current round
  unsigned repeats_ = 0;
  Instructions last_ = 0;            // time of the last repeated access
};

}  // namespace kit::handheld
