#pragma once
// A bar-code reader on the bar-code input line: it drives the line (idle 1)
// with asynchronous characters, a start bit 0, eight data bits from bit 0
// up and a stop bit 1, at a given bit time.
//
// Script (steps run in order):
//   scan(bytes, bit_time)        the characters back to back
//   scan_char(c, bit_time)       one character, possibly faulty: a start bit
//                                that is back at 1 after a quarter bit, or a
//                                stop bit at 0
//   hold_low(n)                  the line at 0 for n instructions
//   pause(n)                     idle line for n instructions
//   wait_until_listening()       until the handheld enables its bar-code
//                                request (port 00h bit 2)
//   wait_until_listening_again() until it has that request off and then on
//                                again: ready for the next scan
// The bit time of rate code k is Timing::barcode_bit(k).

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/peripheral_control.h"
#include "platform/handheld/step_script.h"

#include <vector>

namespace kit::handheld {

struct ScanChar {
  uint8_t byte;
  bool bad_start = false;
  bool bad_stop = false;
};

class BarcodeScanner {
 public:
  BarcodeScanner(Scheduler& scheduler, PeripheralControl& line, InterruptController& irq);

  void scan(const std::vector<uint8_t>& bytes, Instructions bit_time);
  void scan_char(ScanChar c, Instructions bit_time);
  void hold_low(Instructions n);
  void pause(Instructions n);
  void wait_until_listening();
  void wait_until_listening_again();
  bool idle() const { return script_.finished(); }

 private:
  void level(bool high, Instructions duration);
  PeripheralControl& line_;
  InterruptController& irq_;
  StepScript script_;
};

}  // namespace kit::handheld
