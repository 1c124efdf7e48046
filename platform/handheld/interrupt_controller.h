#pragma once
// Ports 00h and 01h: the interrupt request and enable registers.
//
// Devices raise request bits (input lines); a bit stays set until the
// program clears it with an AND mask written to port 01h. Reading port 00h
// gives the request bits, writing it sets the enable bits. An enabled
// request is delivered through vector 50h + bit number (lowest bit first)
// whenever the CPU's IF allows; delivery does not clear the request.

#include "platform/handheld/port_bus.h"

#include <functional>
#include <optional>
#include <vector>

namespace kit::handheld {

class InterruptController : public PortDevice {
 public:
  uint8_t read(uint8_t port) override;
  void write(uint8_t port, uint8_t value) override;

  // Input lines: sets request bits.
  void raise(uint8_t bits);
  uint8_t requests() const { return request_; }
  uint8_t enables() const { return enable_; }
  // The vector of the enabled request to deliver next, if any.
  std::optional<uint8_t> pending_vector() const;
  // Output: called whenever the set of enabled requests may have changed.
  void on_change(std::function<void(bool pending)> notify) { on_change_ = std::move(notify); }
  // Output: called after every write to port 00h (devices that wait for the
  // program to enable their request watch it).
  void on_enable(std::function<void(uint8_t enables)> notify) { enable_watchers_.push_back(std::move(notify)); }

 private:
  void changed();
  uint8_t request_ = 0;
  uint8_t enable_ = 0;
  std::function<void(bool)> on_change_;
  std::vector<std::function<void(uint8_t)>> enable_watchers_;
};

}  // namespace kit::handheld
