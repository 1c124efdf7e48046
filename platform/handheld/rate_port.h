#pragma once
// Port 0Ah: the serial rate code (1 fastest .. 7 slowest). The USART and the
// gap timer take their bit time from it.

#include "platform/handheld/port_bus.h"

namespace kit::handheld {

class RatePort : public PortDevice {
 public:
  uint8_t read(uint8_t) override { return 0xFF; }  // write-only
  void write(uint8_t, uint8_t value) override { code_ = value; }
  unsigned code() const { return code_; }

 private:
  uint8_t code_ = 1;
};

}  // namespace kit::handheld
