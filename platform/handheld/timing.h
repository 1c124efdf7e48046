#pragma once
// The simulated handheld's sense of time.
//
// Time is the CPU's instruction counter: every completed instruction counts as
// one period of the stated clock, so a run is exactly repeatable. The other
// settings are chosen so that the handlers' fixed pass counts work: a serial
// character at any rate fits into the transmitter-ready wait, a bar-code bit
// at rate code 1 is long enough for the polling loop to see each timer count,
// and a beep of three tone counts is short but audible.

#include <cstdint>

namespace kit::handheld {

// Instruction counts are the unit of time everywhere in the simulator.
using Instructions = uint64_t;
inline constexpr Instructions kNever = ~Instructions{0};

struct Timing {
  // The stated clock: 500 000 instructions per second, 2 us each.
  uint64_t instructions_per_second = 500'000;
  // Serial baud rate of rate code 1; every higher code halves it (code 7: 300).
  uint32_t serial_baud_rate_code_1 = 19'200;
  // One count of the timer (ports 04h-08h): 8 instructions, 62.5 kHz.
  Instructions timer_count = 8;
  // Gap timer period, in bit times of the serial rate set at port 0Ah.
  uint32_t gap_bit_times = 32;
  // System clock tick (request bit 0, vector 50h): 10 ms.
  Instructions tick = 5'000;
  // The system counts the tones down on every second tick.
  uint32_t ticks_per_tone_count = 2;

  // Rate codes outside 1-7 select the slowest rate.
  static unsigned rate_index(unsigned rate_code) { return rate_code >= 1 && rate_code <= 7 ? rate_code : 7; }
  uint32_t serial_baud(unsigned rate_code) const { return serial_baud_rate_code_1 >> (rate_index(rate_code) - 1); }
  // Length of `bits` serial bit times at a rate code.
  Instructions serial_bits(unsigned rate_code, unsigned bits) const {
    return bits * instructions_per_second / serial_baud(rate_code);
  }
  Instructions gap_period(unsigned rate_code) const { return serial_bits(rate_code, gap_bit_times); }
  // Bar-code bit time of a rate code: 4 * 2^(code - 1) timer counts.
  Instructions barcode_bit(unsigned rate_code) const { return (Instructions{4} << (rate_index(rate_code) - 1)) * timer_count; }
  Instructions from_seconds(double seconds) const {
    return static_cast<Instructions>(seconds * static_cast<double>(instructions_per_second) + 0.5);
  }
  double to_seconds(Instructions n) const { return static_cast<double>(n) / static_cast<double>(instructions_per_second); }
};

}  // namespace kit::handheld
