// platform/coarse_clock.h - the monotonic time for ages that are read at every
// service call: the coarse clock costs next to nothing, and its few milliseconds
// of resolution are plenty for holding console text or keeping folder listings.
#pragma once

#include <time.h>

#include <chrono>

namespace platform {

inline std::chrono::nanoseconds coarse_now() {
  timespec time;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace platform
