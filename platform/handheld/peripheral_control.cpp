/*
 * Turns writes to the peripheral port into power states and a timed list of beeps, and the level
 * of the bar-code line into port reads, interrupt requests and recorded falls.
 */
#include "platform/handheld/peripheral_control.h"

#include "platform/handheld/ports.h"

namespace kit::handheld {

namespace {
unsigned tone_of(uint8_t value) {
  if (!(value & ports::periph_beeper)) return 0;
  return (value & ports::periph_high_tone) ? 2 : 1;
}
}  // namespace

uint8_t PeripheralControl::read(uint8_t) { return line_ ? ports::periph_barcode_line : 0; }

void PeripheralControl::write(uint8_t, uint8_t value) {
  const unsigned before = tone_of(value_);
  const unsigned after = tone_of(value);
  value_ = value;
  if (before == after) return;
  const Instructions now = scheduler_.now();
  // The last beep is the open one, its end kNever until now. Going from tone 1 straight to tone 2
  // closes one and opens the next at the same time.
  if (before) beeps_.back().end = now;
  if (after) beeps_.push_back(Beep{after, now, kNever});
}

bool PeripheralControl::serial_on() const { return (value_ & ports::periph_serial_on) != 0; }
bool PeripheralControl::barcode_on() const {
  return (value_ & ports::periph_barcode_on) == ports::periph_barcode_on;
}
unsigned PeripheralControl::tone() const { return tone_of(value_); }

void PeripheralControl::set_barcode_line(bool level) {
  // Only a change from 1 to 0 counts. A fall while the port is off raises no request, but can
  // still be recorded.
  if (line_ && !level) {
    if (barcode_on()) irq_.raise(ports::irq_barcode);
    if (recording_) falls_.push_back(scheduler_.now());
  }
  line_ = level;
}

}  // namespace kit::handheld
