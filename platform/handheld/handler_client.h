#pragma once
// A program on the handheld that uses a handler through its entries, as an
// application does: open on a port, then read, write, control, restart,
// flush and close, each a call through a register frame with AL = the port
// and DS = the handler data segment.
//
// The handler data segment is the one the system recorded for the port when
// the handler's open allocated it (word +5 of the port's entry in the port
// table), so the client works for any handler: the serial and bar-code
// handlers and the protocol handler over either.
//
// Buffers lie in the client area (layout::client_segment); each read's
// buffer has guard bytes on both sides, and a read that writes over them is
// reported (ReadResult::guard_intact).

#include "platform/handheld/machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit::handheld {

struct ReadResult {
  uint8_t status;
  uint16_t count;               // frame CX: bytes delivered
  std::vector<uint8_t> bytes;   // the buffer's first `count` bytes
  std::vector<uint8_t> buffer;  // the whole buffer of the requested size
  bool guard_intact;            // nothing written outside the buffer
  Instructions took;
};

class HandlerClient {
 public:
  static constexpr uint8_t guard_byte = 0xA5;
  static constexpr uint16_t guard_size = 16;

  HandlerClient(Machine& machine, uint16_t code_segment, uint8_t port)
      : machine_(machine), code_(code_segment), port_(port) {}

  uint8_t port() const { return port_; }
  uint16_t code_segment() const { return code_; }
  // The handler data segment the system recorded for the port.
  uint16_t data_segment() const;

  // Entry 0 with AL = port and `in` otherwise; an open text (protocol
  // handler) goes to ES:BX in the client area.
  EntryResult open(Registers in = {});
  EntryResult open(const std::string& text);
  EntryResult close() { return call(0x09); }
  ReadResult read(uint16_t count);
  // The bytes from the client area (ES:BX, CX = their number).
  EntryResult write(const std::vector<uint8_t>& bytes);
  EntryResult restart() { return call(0x12); }
  EntryResult flush() { return call(0x15); }
  // Control with AH = subfunction; `in` for its other registers.
  EntryResult control(uint8_t subfunction, Registers in = {});
  // Any entry with AL = port and DS = the handler data segment; `in`'s AH,
  // BX, CX, DX, SI, DI and ES as given.
  EntryResult call(uint16_t entry, Registers in = {});

 private:
  Machine& machine_;
  uint16_t code_;
  uint8_t port_;
};

}  // namespace kit::handheld
