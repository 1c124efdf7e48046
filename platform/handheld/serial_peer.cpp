/*
 * Plays the far end of the serial line as one queue of closures, each returning its finish time or
 * kNever to be asked again. Transmitted characters and the interrupt controller's enable callback
 * poke the queue, which is when a blocked wait is retried. The record of received characters only
 * grows, so waits compare against totals since construction.
 */
#include "platform/handheld/serial_peer.h"

#include "platform/handheld/ports.h"

#include <algorithm>

namespace kit::handheld {

SerialPeer::SerialPeer(Scheduler& scheduler, Usart8251& usart, InterruptController& irq, const RatePort& rate)
    : usart_(usart), irq_(irq), rate_(rate), script_(scheduler) {
  usart_.on_transmit([this](uint8_t byte, Instructions at) {
    // Recorded before the poke, so a waiting count already includes this character.
    received_.push_back(LineChar{byte, at});
    script_.poke();
  });
  irq_.on_enable([this](uint8_t) { script_.poke(); });
}

void SerialPeer::send(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) send_char(b, 0);
}

void SerialPeer::send_char(uint8_t byte, uint8_t line_errors) {
  // The character occupies the line for one character time, then arrives.
  script_.add([this](Instructions now) { return now + usart_.character_time(); });
  script_.add([this, byte, line_errors](Instructions now) {
    uint8_t errors = line_errors;
    // Compared on arrival, not when queued: fixed code 3 against a handheld at 1 adds the framing
    // error.
    if (rate_code_ != 0 && rate_code_ != rate_.code()) errors |= ports::usart_framing_error;
    usart_.receive(byte, errors);
    return now;
  });
}

void SerialPeer::pause(Instructions n) {
  script_.add([n](Instructions now) { return now + n; });
}

void SerialPeer::wait_for_bytes(size_t total) {
  // After 5 characters, waiting for 3 more takes a total of 8.
  script_.add([this, total](Instructions now) { return received_.size() >= total ? now : kNever; });
}

void SerialPeer::wait_until_listening() {
  script_.add([this](Instructions now) { return (irq_.enables() & ports::irq_serial) ? now : kNever; });
}

void SerialPeer::wait_until_listening_again() {
  // If the bit is already clear, this step finishes at once.
  script_.add([this](Instructions now) { return (irq_.enables() & ports::irq_serial) ? kNever : now; });
  wait_until_listening();
}

void SerialPeer::wait_for_lines(size_t total, uint8_t end) {
  script_.add([this, total, end](Instructions now) {
    const auto ends = std::count_if(received_.begin(), received_.end(), [end](const LineChar& c) { return c.byte == end; });
    return static_cast<size_t>(ends) >= total ? now : kNever;
  });
}

std::vector<uint8_t> SerialPeer::received_bytes() const {
  std::vector<uint8_t> bytes;
  for (const LineChar& c : received_) bytes.push_back(c.byte);
  return bytes;
}

void SerialPeer::then(std::function<void()> reached) {
  script_.add([reached = std::move(reached)](Instructions now) {
    // Steps added by the callback queue up behind those already waiting.
    reached();
    return now;
  });
}

}  // namespace kit::handheld
