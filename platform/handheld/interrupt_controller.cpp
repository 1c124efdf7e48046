#include "platform/handheld/interrupt_controller.h"

#include "platform/handheld/ports.h"

namespace kit::handheld {

uint8_t InterruptController::read(uint8_t) {
  // Port 01h reads back the requests as well; the handlers read it only to
  // finish a clear cycle and do not use the value.
  return request_;
}

void InterruptController::write(uint8_t port, uint8_t value) {
  if (port == ports::irq) {
    enable_ = value;
  } else {
    request_ &= value;
  }
  changed();
  if (port == ports::irq) {
    for (auto& watch : enable_watchers_) watch(enable_);
  }
}

void InterruptController::raise(uint8_t bits) {
  request_ |= bits;
  changed();
}

std::optional<uint8_t> InterruptController::pending_vector() const {
  const uint8_t pending = request_ & enable_;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (pending & (1u << bit)) return static_cast<uint8_t>(ports::irq_vector_base + bit);
  }
  return std::nullopt;
}

void InterruptController::changed() {
  if (on_change_) on_change_((request_ & enable_) != 0);
}

}  // namespace kit::handheld
