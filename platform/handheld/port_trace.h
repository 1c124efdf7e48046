#pragma once
// Every IN and OUT of the handheld program as the devices saw it: the port
// (a word access appears as its two byte cycles, p then p + 1), the value
// and the instruction count at which it happened (the IN or OUT itself
// counted).
//
// Machine::on_port_access(sink) calls a sink for each access; PortTrace
// collects them while it exists (one at a time per machine).

#include "platform/handheld/timing.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kit::handheld {

struct PortAccess {
  Instructions at;
  uint8_t port;
  uint8_t value;
  bool out;  // OUT (written) or IN (read)
  bool operator==(const PortAccess&) const = default;
};

using PortAccessSink = std::function<void(const PortAccess&)>;

}  // namespace kit::handheld
