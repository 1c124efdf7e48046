#pragma once
// A bar-code reader on the bar-code input line: it drives the line (idle 1)
// with asynchronous characters, a start bit 0, eight data bits from bit 0
// up and a stop bit 1.
//
// The reader's timing (ScanTiming): the bit time it means to send, how far
// its own clock is off (rate_error, a fraction: +0.03 makes every bit 3 %
// longer, a slow reader; -0.03 a fast one), and a jitter that moves each
// edge by a random amount of up to that fraction of a bit either way. The
// jitter is drawn from the reader's own generator (seed), so a script is
// repeatable.
//
// Script (steps run in order):
//   scan(bytes, timing)          the characters back to back
//   scan_char(c, timing)         one character, possibly faulty: a start bit
//                                that is back at 1 after c.start_length of a
//                                bit, or a stop bit at 0
//   hold_low(n)                  the line at 0 for n instructions, then 1
//   pause(n)                     idle line for n instructions
//   wait_until_listening()       until the handheld has had its bar-code
//                                request enabled (port 00h bit 2) for
//                                listen_settle instructions: a receiver may
//                                let it in and take it back at once
//   wait_for_next_read()         until the handheld stops reading the port
//                                and starts its next read: the bar-code
//                                request on with the clock tick's off, as a
//                                read has them while it waits for a scan
//                                (other code may enable the request too)
// The bit time of rate code k is Timing::barcode_bit(k).

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/peripheral_control.h"
#include "platform/handheld/step_script.h"

#include <random>
#include <functional>
#include <vector>

namespace kit::handheld {

struct ScanTiming {
  Instructions bit_time = 0;
  double rate_error = 0;  // fraction; > 0 slow reader, < 0 fast reader
  double jitter = 0;      // fraction of a bit, each edge at random within +/- it (below 0.5)
};

struct ScanChar {
  uint8_t byte = 0;
  double start_length = 1;  // fraction of a bit the start bit stays 0
  bool bad_stop = false;    // the stop bit at 0
};

class BarcodeScanner {
 public:
  static constexpr Instructions listen_settle = 50;

  BarcodeScanner(Scheduler& scheduler, PeripheralControl& line, InterruptController& irq);

  void scan(const std::vector<uint8_t>& bytes, const ScanTiming& timing);
  void scan(const std::vector<uint8_t>& bytes, Instructions bit_time) { scan(bytes, ScanTiming{bit_time}); }
  void scan_char(ScanChar c, const ScanTiming& timing);
  void hold_low(Instructions n);
  void pause(Instructions n);
  // `reached` is called once every step before it is done.
  void then(std::function<void()> reached);
  void wait_until_listening();
  void wait_for_next_read();
  void seed(uint32_t value) { random_.seed(value); }
  bool idle() const { return script_.finished(); }

 private:
  void level(bool high, Instructions duration);
  PeripheralControl& line_;
  InterruptController& irq_;
  StepScript script_;
  Event settled_;
  Instructions listening_since_ = kNever;
  std::mt19937 random_;
};

}  // namespace kit::handheld
