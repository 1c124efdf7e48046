/*
 * Calls a handler's entries as an application would and returns what they answer. Each method
 * fills a register frame, with the port in AL, for Machine::call_entry. An open must come first:
 * the other calls take DS from the port's entry in system memory, which holds a segment only once
 * the handler has allocated one.
 */
#include "platform/handheld/handler_client.h"

#include "platform/handheld/memory_map.h"

#include <algorithm>
#include <stdexcept>

namespace kit::handheld {

using cpu::SegOff;

namespace {
// Where in the client area the open text and the buffers go.
constexpr uint16_t text_offset = 0x0000;
// Leaves 0200h bytes for the open text: 511 characters and its NUL.
constexpr uint16_t buffer_offset = 0x0200;
// The largest read, guards included, ends at 821Fh, so its offsets stay within the segment.
constexpr uint16_t max_count = 0x8000;
}  // namespace

uint16_t HandlerClient::data_segment() const {
  return machine_.os().port_entry_word(port_, layout::port_entry::owner_segment);
}

// Does not go through call(): the port has no data segment to look up yet, so DS stays as the
// caller gave it.
EntryResult HandlerClient::open(Registers in) {
  in.ax = static_cast<uint16_t>((in.ax & 0xFF00) | port_);
  return machine_.call_entry(code_, 0x06, in);
}

EntryResult HandlerClient::open(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  machine_.cpu().write_bytes(SegOff{layout::client_segment, text_offset}, bytes);
  return open(Registers{.bx = text_offset, .es = layout::client_segment});
}

EntryResult HandlerClient::call(uint16_t entry, Registers in) {
  in.ax = static_cast<uint16_t>((in.ax & 0xFF00) | port_);
  in.ds = data_segment();
  return machine_.call_entry(code_, entry, in);
}

EntryResult HandlerClient::control(uint8_t subfunction, Registers in) {
  in.ax = static_cast<uint16_t>(subfunction << 8);
  return call(0x1B, in);
}

ReadResult HandlerClient::read(uint16_t count) {
  if (count > max_count) throw std::invalid_argument("a read of at most 32768 bytes");
  cpu::Cpu& cpu = machine_.cpu();
  const uint16_t first = buffer_offset + guard_size;
  // The buffer itself is filled too, so bytes the handler did not deliver read back as A5h. For a
  // count of 10 the buffer is 0210h-0219h, between guards at 0200h-020Fh and 021Ah-0229h.
  const std::vector<uint8_t> guarded(count + 2u * guard_size, guard_byte);
  cpu.write_bytes(SegOff{layout::client_segment, buffer_offset}, guarded);
  const EntryResult r = call(0x0C, Registers{.bx = first, .cx = count, .es = layout::client_segment});
  ReadResult result{r.status, r.registers.cx, {}, {}, true, r.took};
  const std::vector<uint8_t> after = cpu.read_bytes(SegOff{layout::client_segment, buffer_offset}, count + 2u * guard_size);
  result.buffer.assign(after.begin() + guard_size, after.begin() + guard_size + count);
  // The handler's CX may exceed the request; the smaller number keeps the copy inside the buffer.
  result.bytes.assign(result.buffer.begin(), result.buffer.begin() + std::min<uint16_t>(result.count, count));
  result.guard_intact = std::all_of(after.begin(), after.begin() + guard_size, [](uint8_t b) { return b == guard_byte; }) &&
                        std::all_of(after.end() - guard_size, after.end(), [](uint8_t b) { return b == guard_byte; });
  return result;
}

EntryResult HandlerClient::write(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > max_count) throw std::invalid_argument("a write of at most 32768 bytes");
  machine_.cpu().write_bytes(SegOff{layout::client_segment, buffer_offset}, bytes);
  return call(0x0F, Registers{.bx = buffer_offset, .cx = static_cast<uint16_t>(bytes.size()),
                              .es = layout::client_segment});
}

}  // namespace kit::handheld
