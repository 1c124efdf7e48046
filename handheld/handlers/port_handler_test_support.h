#pragma once
// What the tests of the handler images share: the check of the header; and
// for the two port handlers (serial and bar code) their status codes, the
// offsets of the handler data segment they both have, and the check of what
// a successful open leaves, whose steps the two images share.

#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit::handheld::port_handler_test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t ok = 0x00;
inline constexpr uint8_t invalid = 0x65;
inline constexpr uint8_t no_syos = 0x67;
inline constexpr uint8_t no_write = 0x6D;
inline constexpr uint8_t terminator_arrived = 0x74;
inline constexpr uint8_t end_of_message = 0x75;
inline constexpr uint8_t event_0 = 0x76;
inline constexpr uint8_t event_4 = 0x77;
inline constexpr uint8_t timed_out = 0xC8;
inline constexpr uint8_t overflow = 0xC9;
inline constexpr uint8_t parity_error = 0xCA;
inline constexpr uint8_t overrun_error = 0xCB;
inline constexpr uint8_t framing_error = 0xCD;
inline constexpr uint8_t framing_and_parity = 0xCE;
inline constexpr uint8_t tx_not_ready = 0xDA;

// Handler data segment
inline constexpr uint16_t data_params_copy = 0x02, data_index_write = 0x08, data_index_read = 0x0A,
                          data_key_mode = 0x05, data_old_vector = 0x0F, data_saved_irq = 0x13,
                          data_system_routines = 0x14;
inline constexpr uint16_t buffer_start = 0x1E, buffer_end = 0x11D;
inline constexpr uint16_t data_segment_paras = 0x12;

inline uint16_t word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The type 1 header every handler image starts with: word 0 its true length,
// the two name characters, type 0100h, entry 0 a short jump and a NOP, then
// a near jump for each of entries 1 to 9.
inline void expect_handler_header(const Bytes& code, const std::string& name) {
  EXPECT_EQ(word(code, 0), code.size()) << "word 0 is the true length";
  EXPECT_EQ(std::string(code.begin() + 2, code.begin() + 4), name);
  EXPECT_EQ(word(code, 4), 0x0100);
  EXPECT_EQ(code[6], 0xEB);
  EXPECT_EQ(code[8], 0x90);
  for (unsigned offset = 9; offset < 0x24; offset += 3) EXPECT_EQ(code[offset], 0xE9) << offset;
}

// Interrupt vector n as offset (low word) and segment (high word).
inline uint32_t vector(Machine& m, uint8_t n) {
  return m.cpu().read16(n * 4u) | uint32_t{m.cpu().read16(n * 4u + 2)} << 16;
}

// What an open on a machine without a parameter block leaves: the block
// made with the defaults (1 paragraph, owner 0), the handler data segment
// (owner = the port) in frame CX holding the block's segment, its copy, an
// empty buffer, the previous vector and the far pointers into "SYOS"; and
// the handler's own receive routine on `vector_number`.
inline void expect_opened_with_defaults(Machine& m, const HandlerClient& handler, const EntryResult& r,
                                        uint8_t vector_number, uint32_t old_vector) {
  const Bytes defaults{0xFF, 1, 0, 1, 1, 0};
  const uint16_t data = handler.data_segment();
  auto data16 = [&](uint16_t offset) { return m.cpu().read16(cpu::SegOff{data, offset}); };
  EXPECT_EQ(r.registers.cx, data);
  const Bytes params = m.os().port_params(handler.port());
  EXPECT_EQ(Bytes(params.begin(), params.begin() + 6), defaults);
  const auto& blocks = m.os().blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].paras, 1);
  EXPECT_EQ(blocks[0].owner, 0);
  EXPECT_EQ(blocks[1].paras, data_segment_paras);
  EXPECT_EQ(blocks[1].owner, handler.port());
  EXPECT_EQ(data16(0), m.os().port_params_segment(handler.port()));
  EXPECT_EQ(m.cpu().read_bytes(cpu::SegOff{data, data_params_copy}, 6), defaults);
  EXPECT_EQ(data16(data_index_write), buffer_start);
  EXPECT_EQ(data16(data_index_read), buffer_start);
  EXPECT_EQ(data16(data_old_vector) | uint32_t{data16(data_old_vector + 2)} << 16, old_vector);
  EXPECT_EQ(vector(m, vector_number) >> 16, handler.code_segment());
  const uint16_t syos = m.os().syos_segment();
  EXPECT_EQ(m.cpu().read_bytes(cpu::SegOff{data, data_system_routines}, 8),
            (Bytes{8, 0, uint8_t(syos), uint8_t(syos >> 8), 0, 0, uint8_t(syos), uint8_t(syos >> 8)}));
}

}  // namespace kit::handheld::port_handler_test
