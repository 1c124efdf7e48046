#pragma once
// Port 0Bh: the peripheral control register and the bar-code input line.
//
// Written bits: 0-1 the beeper (01 tone 1, 11 tone 2, 00 and 10 silent),
// 2 serial port power, 3 and 4 together bar-code port power. A read gives
// the level of the bar-code input line in bit 0 (1 = idle) and 0 in the other
// bits: the written value lives only in the system's shadow byte.
//
// Input line: set_barcode_line(level). While the bar-code port is on, a fall
// of the line from 1 to 0 raises request bit 2 (the edge of a start bit).
// Outputs: the beeps played (tone and time span) and the power states; on
// demand (record_falls) the time of every fall of the line, from which a
// port trace shows where a receiver samples the bits.

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/scheduler.h"

#include <vector>

namespace kit::handheld {

struct Beep {
  unsigned tone;        // 1 or 2
  Instructions start;
  Instructions end;     // kNever while sounding
};

class PeripheralControl : public PortDevice {
 public:
  PeripheralControl(Scheduler& scheduler, InterruptController& irq) : scheduler_(scheduler), irq_(irq) {}

  uint8_t read(uint8_t port) override;
  void write(uint8_t port, uint8_t value) override;

  uint8_t value() const { return value_; }
  bool serial_on() const;
  bool barcode_on() const;
  // The tone now sounding: 0 none, 1 or 2.
  unsigned tone() const;
  const std::vector<Beep>& beeps() const { return beeps_; }

  void set_barcode_line(bool level);
  bool barcode_line() const { return line_; }
  void record_falls(bool on) {
    recording_ = on;
    falls_.clear();
  }
  const std::vector<Instructions>& falls() const { return falls_; }

 private:
  Scheduler& scheduler_;
  InterruptController& irq_;
  uint8_t value_ = 0;
  bool line_ = true;
  std::vector<Beep> beeps_;
  bool recording_ = false;
  std::vector<Instructions> falls_;
};

}  // namespace kit::handheld
