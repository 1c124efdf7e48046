#pragma once
// The device at the other end of the serial line: it sends scripted
// characters and records every character the handheld sends.
//
// Script (steps run in order, each after the previous one has finished):
//   send(bytes)              the bytes back to back, one character time each
//   send_char(byte, errors)  one character that arrives with line errors
//                            (ports::usart_parity_error, usart_overrun,
//                            usart_framing_error: forced at that character)
//   pause(n)                 n instructions of silence
//   wait_for_bytes(total)    until the handheld has sent `total` characters
//   wait_until_listening()   until the handheld enables its serial request
//                            (port 00h bit 3), i.e. it is ready to receive
//   wait_until_listening_again()  until it has that request off and then on
//                            again: ready for the next message
//   wait_for_lines(total, end)    until the handheld has sent `total` bytes
//                            equal to `end`, the end of a line
// The partner's rate follows the handheld's rate code unless set_rate_code()
// fixes one; a character sent at another rate than the USART's arrives with
// a framing error.

#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/rate_port.h"
#include "platform/handheld/step_script.h"
#include "platform/handheld/usart8251.h"

#include <functional>
#include <vector>

namespace kit::handheld {

struct LineChar {
  uint8_t byte;
  Instructions at;  // when its last bit left the line
};

class SerialPeer {
 public:
  SerialPeer(Scheduler& scheduler, Usart8251& usart, InterruptController& irq, const RatePort& rate);

  void send(const std::vector<uint8_t>& bytes);
  void send_char(uint8_t byte, uint8_t line_errors);
  void pause(Instructions n);
  // `reached` is called once every step before it is done.
  void then(std::function<void()> reached);
  void wait_for_bytes(size_t total);
  void wait_until_listening();
  void wait_until_listening_again();
  void wait_for_lines(size_t total, uint8_t end);
  void set_rate_code(unsigned code) { rate_code_ = code; }

  const std::vector<LineChar>& received() const { return received_; }
  std::vector<uint8_t> received_bytes() const;

 private:
  Usart8251& usart_;
  InterruptController& irq_;
  const RatePort& rate_;
  StepScript script_;
  unsigned rate_code_ = 0;  // 0: the handheld's
  std::vector<LineChar> received_;
};

}  // namespace kit::handheld
