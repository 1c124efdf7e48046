/*
 * Carries characters between the program's ports and the serial line. A written byte waits in
 * tx_buffer_, moves to tx_shift_ when start_shift finds the line free, and reaches the sinks one
 * character time later through shifted_out, which then tries the next. An arriving byte goes
 * through receive into rx_data_ and raises the serial request. Without serial power, port reads
 * give FFh and writes are dropped.
 */
#include "platform/handheld/usart8251.h"

#include "platform/handheld/ports.h"

namespace kit::handheld {

namespace {
constexpr uint8_t cmd_tx_enable = 0x01;
constexpr uint8_t cmd_error_reset = 0x10;
constexpr uint8_t cmd_internal_reset = 0x40;
}  // namespace

Usart8251::Usart8251(Scheduler& scheduler, const Timing& timing, InterruptController& irq, const RatePort& rate,
                     const PeripheralControl& power)
    : scheduler_(scheduler), timing_(timing), irq_(irq), rate_(rate), power_(power),
      tx_done_(scheduler, [this](Instructions when) { shifted_out(when); }),
      tx_release_(scheduler, [this](Instructions when) { start_shift(when); }) {}

bool Usart8251::powered() const { return power_.serial_on(); }

uint8_t Usart8251::status() const {
  uint8_t s = errors_;
  if (!tx_full_) s |= ports::usart_tx_ready;
  if (rx_ready_) s |= ports::usart_rx_ready;
  // While one byte is shifting and none waits, the transmitter is ready but not empty.
  if (!tx_full_ && !shifting_) s |= ports::usart_tx_empty;
  return s;
}

Instructions Usart8251::character_time() const {
  const unsigned data_bits = 5 + ((mode_ >> 2) & 3);
  const unsigned parity_bits = (mode_ >> 4) & 1;
  const unsigned stop_code = mode_ >> 6;
  // Counted in half bits so that one and a half stop bits stay whole. Mode 4Eh has 8 data bits, no
  // parity and 1 stop bit: 20 half bits, or 260 instructions at rate code 1.
  const unsigned stop_half_bits = stop_code == 1 ? 2 : stop_code == 2 ? 3 : 4;
  const unsigned half_bits = 2 * (1 + data_bits + parity_bits) + stop_half_bits;
  return timing_.serial_bits(rate_.code(), half_bits) / 2;
}

uint8_t Usart8251::read(uint8_t port) {
  if (!powered()) return 0xFF;
  if (port == ports::usart_control) return status();
  rx_ready_ = false;
  return rx_data_;
}

void Usart8251::write(uint8_t port, uint8_t value) {
  if (!powered()) return;
  const Instructions now = scheduler_.now();
  if (port == ports::usart_data) {
    tx_buffer_ = value;
    tx_full_ = true;
    start_shift(now);
    return;
  }
  // This exact value resets even while a mode byte is expected; after it, the next control byte is
  // taken as the mode.
  if (value == cmd_internal_reset) {
    reset();
  } else if (expect_mode_) {
    mode_ = value;
    expect_mode_ = false;
  } else {
    command_ = value;
    if (value & cmd_error_reset) errors_ = 0;
    if (value & cmd_internal_reset) reset();
    // The command may have just enabled the transmitter, so a byte written earlier can start now.
    start_shift(now);
  }
}

void Usart8251::reset() {
  expect_mode_ = true;
  command_ = 0;
  errors_ = 0;
  rx_ready_ = false;
  tx_full_ = false;
  shifting_ = false;
  // Without this the character cut off by the reset would still reach the sinks.
  tx_done_.cancel();
}

void Usart8251::receive(uint8_t byte, uint8_t line_errors) {
  if (!receiver_on()) return;
  // The unread byte is lost to the new one, and the error bit stays until an error reset command
  // or a reset.
  if (rx_ready_) errors_ |= ports::usart_overrun;
  errors_ |= line_errors & ports::usart_errors;
  rx_data_ = byte & data_mask();
  rx_ready_ = true;
  irq_.raise(ports::irq_serial);
}

// Delays only the start of characters; one already shifting finishes on time. With kNever the hold
// lasts until another call sets a time.
void Usart8251::hold_transmitter(Instructions until) {
  tx_held_until_ = until;
  if (until == kNever) {
    tx_release_.cancel();
  } else {
    tx_release_.schedule(until);
  }
}

void Usart8251::start_shift(Instructions at) {
  if (shifting_ || !tx_full_ || !(command_ & cmd_tx_enable) || expect_mode_) return;
  if (at < tx_held_until_) return;  // tx_release_ comes back then
  shifting_ = true;
  tx_full_ = false;
  tx_shift_ = tx_buffer_ & data_mask();
  tx_done_.schedule(at + character_time());
}

void Usart8251::shifted_out(Instructions at) {
  shifting_ = false;
  // Copied first, because a sink that writes to the data port would start a new character and
  // overwrite tx_shift_.
  const uint8_t byte = tx_shift_;
  for (auto& sink : sinks_) sink(byte, at);
  start_shift(at);
}

}  // namespace kit::handheld
