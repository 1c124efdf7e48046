#pragma once
// What the tests of the handler images share: the check of the header; and
// for the two port handlers (serial and bar code) their status codes, the
// offsets of the handler data segment they both have, and the check of what
// a successful open leaves, whose steps the two images share, and the
// good-message beep they share.

#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"

#include <gtest/gtest.h>

#include <functional>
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

// Idles until a clock tick on which the system counts the tones down has
// just come.
inline void idle_to_counting_tick(Machine& m) {
  const auto ticks = m.os().ticks();
  while (m.os().ticks() == ticks || m.os().ticks() % m.timing().ticks_per_tone_count != 0) m.idle(20);
}

// The good-message beep, seen from reads that each take one good message
// with the beep flag set (`read_message`: the peer sends a message, one
// read takes it whole, well within a tick). Started on a clock tick, tone 1
// is counted down 3 times in all: what the system counted before the read
// returned plus what is left then; the read is back while the beep still
// sounds. The messages end at every phase of the tone countdown, which
// counts on every second tick. A tone of 3 counts or more already running
// is left as it is.
inline void expect_good_message_beeps(Machine& m, const std::function<ReadResult()>& read_message) {
  const Instructions tick = m.timing().tick;
  const Instructions tone_count = tick * m.timing().ticks_per_tone_count;
  for (unsigned phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(testing::Message() << "half ticks after a counting tick: " << phase);
    idle_to_counting_tick(m);
    m.idle(phase * tick / 2);
    const unsigned counted = m.os().tone_countdowns(1);
    const size_t beeps = m.peripheral().beeps().size();
    const ReadResult r = read_message();
    ASSERT_EQ(r.status, 0x75);
    const Instructions returned = m.now();
    const unsigned left = m.os().tone_ticks(1);
    EXPECT_EQ(m.os().tone_countdowns(1) - counted + left, 3u);
    EXPECT_GE(left, 2u) << "the read does not wait for the beep";
    m.idle(5 * tone_count);
    EXPECT_EQ(m.os().tone_countdowns(1) - counted, 3u);
    ASSERT_EQ(m.peripheral().beeps().size(), beeps + 1);
    const Beep& beep = m.peripheral().beeps().back();
    EXPECT_EQ(beep.tone, 1u);
    EXPECT_GT(beep.end, returned);
    EXPECT_LE(beep.end - beep.start, 3 * tone_count) << "started on a tick, 3 counts";
    EXPECT_GT(beep.end - beep.start, 3 * tone_count - 100);
  }
  struct Running {
    unsigned tone;
    uint16_t counts;
  } const running[] = {{1, 3}, {1, 8}, {2, 3}, {2, 8}};
  for (const Running& t : running) {
    SCOPED_TRACE(testing::Message() << "tone " << t.tone << " running for " << t.counts << " counts");
    while (m.os().tone_ticks(1) != 0 || m.os().tone_ticks(2) != 0 || m.peripheral().tone() != 0) m.idle(tick);
    idle_to_counting_tick(m);
    const uint16_t at = t.tone == 1 ? layout::timer::tone_1 : layout::timer::tone_2;
    m.cpu().write16(cpu::SegOff{layout::system_data, uint16_t(layout::timer_block + at)}, t.counts);
    const ReadResult r = read_message();
    ASSERT_EQ(r.status, 0x75);
    ASSERT_LT(r.took, tick) << "no tick has counted the tone meanwhile";
    EXPECT_EQ(m.os().tone_ticks(t.tone), t.counts) << "left as it is";
    EXPECT_EQ(m.os().tone_ticks(3 - t.tone), 0u) << "no other tone over it";
  }
}

}  // namespace kit::handheld::port_handler_test
