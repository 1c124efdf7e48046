#pragma once
// Ports 10h and 11h: an 8251-compatible USART in asynchronous mode.
//
// Port 11h write: after an internal reset the next byte is the mode, the
// bytes after it are commands (bit 0 transmitter on, 2 receiver on, 4 error
// reset, 6 internal reset). A write of 40h always resets; only asynchronous
// modes are modelled, and the USART starts out waiting for a command.
// Port 11h read: status, bit 0 transmit buffer empty (TxRDY), 1 character
// received (RxRDY), 2 transmitter empty, 3 parity, 4 overrun, 5 framing error.
// Port 10h: read the received character (clears RxRDY), write a character to
// send. The transmitter is double-buffered: a written character moves to the
// shift register at once when it is free, and leaves the line one character
// time later. Character times follow the mode (data, parity and stop bits)
// and the rate code at port 0Ah.
//
// Input line: receive(byte, line_errors) delivers a character that has just
// arrived complete; a character arriving while RxRDY is still set overruns
// the previous one (line_errors may force parity, overrun and framing
// errors). Every received character raises request bit 3.
// hold_transmitter(until): the transmitter takes no character from its
// buffer before `until` (kNever: it stays busy), as when the line's
// handshake holds it; a written character then keeps TxRDY clear.
// Output: on_transmit(byte, time) for each character that has left the line.
// While the serial port's power (port 0Bh bit 2) is off the USART neither
// sends nor receives, and reads give FFh.

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/peripheral_control.h"
#include "platform/handheld/rate_port.h"
#include "platform/handheld/scheduler.h"

#include <functional>
#include <vector>

namespace kit::handheld {

class Usart8251 : public PortDevice {
 public:
  Usart8251(Scheduler& scheduler, const Timing& timing, InterruptController& irq, const RatePort& rate,
            const PeripheralControl& power);

  uint8_t read(uint8_t port) override;
  void write(uint8_t port, uint8_t value) override;

  void receive(uint8_t byte, uint8_t line_errors);
  void hold_transmitter(Instructions until);
  void on_transmit(std::function<void(uint8_t byte, Instructions at)> sink) { sinks_.push_back(std::move(sink)); }

  bool powered() const;
  bool receiver_on() const { return powered() && !expect_mode_ && (command_ & 0x04); }
  uint8_t status() const;
  // Length of one character on the line at the current mode and rate.
  Instructions character_time() const;
  // The line's characters are as wide as the mode's data bits.
  uint8_t data_mask() const { return static_cast<uint8_t>(0xFF >> (3 - ((mode_ >> 2) & 3))); }

 private:
  void reset();
  void start_shift(Instructions at);
  void shifted_out(Instructions at);

  Scheduler& scheduler_;
  const Timing& timing_;
  InterruptController& irq_;
  const RatePort& rate_;
  const PeripheralControl& power_;
  Event tx_done_;
  Event tx_release_;
  Instructions tx_held_until_ = 0;
  bool expect_mode_ = false;
  uint8_t mode_ = 0xCE;
  uint8_t command_ = 0;
  uint8_t errors_ = 0;
  bool rx_ready_ = false;
  uint8_t rx_data_ = 0;
  bool tx_full_ = false;
  uint8_t tx_buffer_ = 0;
  bool shifting_ = false;
  uint8_t tx_shift_ = 0;
  std::vector<std::function<void(uint8_t, Instructions)>> sinks_;
};

}  // namespace kit::handheld
