#pragma once
// What the tests of barcode-handler (HNBC.EXE) share: the image run as
// machine code in the handheld simulator, used through its entries as an
// application uses it, against a scripted reader on the bar-code line; and
// the reader's tolerance the handler is held to.

#include "handheld/handlers/handler_image.h"
#include "handheld/handlers/port_handler_test_support.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace kit::handheld::barcode_test {

namespace L = layout;

using namespace port_handler_test;

inline constexpr uint8_t busy_receiving = 0xFF, busy_closed = 0x02;
inline constexpr uint16_t params_segment = 0x4E00;  // a parameter block written by a test

inline const Bytes& image() { return handler_image("HNBC.EXE"); }

inline uint16_t bit_time_word(unsigned rate) { return static_cast<uint16_t>(0x10000 - (4u << (rate - 1))); }

// Seven-bit characters (parity mode 0 wants bit 7 at 0).
inline Bytes random_text(std::mt19937& random, size_t n) {
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(random() & 0x7F);
  return b;
}

class BarcodeHandlerTest : public ::testing::Test {
 protected:
  BarcodeHandlerTest() : segment_(m_.os().install_file("HNBC", 'H', image())), bc_(m_, segment_, 2) {}

  // Opens port 2 with a parameter block of these six bytes (none: the
  // handler makes one with its defaults).
  void open(std::optional<Bytes> params = std::nullopt) {
    if (params) {
      write_params(*params);
      rate_ = (*params)[1];
    }
    const EntryResult r = bc_.open();
    ASSERT_EQ(r.status, ok);
    ASSERT_EQ(r.registers.cx, bc_.data_segment());
  }
  // Rate code, parity mode, no key mode, no beep, terminator.
  void open_plain(unsigned rate, uint8_t parity = 0, uint8_t terminator = 0) {
    open(Bytes{0xFF, uint8_t(rate), parity, 0, 0, terminator});
    rate_ = rate;
  }
  void write_params(const Bytes& params) {
    Bytes block = params;
    block.resize(16, 0);
    m_.cpu().write_bytes(cpu::SegOff{params_segment, 0}, block);
    m_.cpu().write16(cpu::SegOff{L::system_data, 4}, params_segment);
  }
  ScanTiming timing(double error = 0, double jitter = 0) const {
    return ScanTiming{m_.timing().barcode_bit(rate_), error, jitter};
  }
  // The reader scans a bar code once the handheld listens (a bit time after
  // the edge interrupt is let in: the quiet wait still looks for an edge at
  // that moment).
  void reader_scans(const Bytes& message, const ScanTiming& t) {
    m_.scanner().wait_until_listening();
    m_.scanner().pause(t.bit_time);
    m_.scanner().scan(message, t);
  }
  void reader_scans(const Bytes& message) { reader_scans(message, timing()); }

  // Control subfunction 2 with these six bytes.
  uint8_t set_params(const Bytes& six) {
    m_.cpu().write_bytes(cpu::SegOff{L::client_segment, 0x100}, six);
    const uint8_t status = bc_.control(2, Registers{.dx = 0x100, .es = L::client_segment}).status;
    if (status == ok) rate_ = six[1];
    return status;
  }
  // A message of random characters scanned by a reader whose clock is off
  // by `error`, with `jitter` on every edge: true when one read delivers it
  // whole. The line is left idle either way.
  bool decodes(std::mt19937& random, double error, double jitter, size_t length = 60) {
    m_.scanner().seed(random());
    const Bytes message = random_text(random, length);
    reader_scans(message, timing(error, jitter));
    const ReadResult r = bc_.read(300);
    while (!m_.scanner().idle()) m_.idle(1000);
    return r.status == end_of_message && r.bytes == message;
  }
  uint8_t data8(uint16_t offset) { return m_.cpu().read8(cpu::SegOff{bc_.data_segment(), offset}); }
  uint16_t data16(uint16_t offset) { return m_.cpu().read16(cpu::SegOff{bc_.data_segment(), offset}); }
  uint16_t sys16(uint16_t offset) { return m_.cpu().read16(cpu::SegOff{L::system_data, offset}); }
  uint8_t busy() { return m_.cpu().read8(cpu::SegOff{L::system_data, L::state_block + L::state::barcode_busy}); }
  uint32_t vector_52() { return vector(m_, 0x52); }
  // What every read leaves behind, whatever it met.
  void expect_read_end_state(uint8_t irq_before) {
    EXPECT_EQ(busy(), busy_closed);
    EXPECT_EQ(m_.os().shadow_port_00(), irq_before);
    EXPECT_EQ(m_.irq().enables(), irq_before);
    EXPECT_EQ(sys16(4), data16(0)) << "word 4 holds the parameter block again";
    EXPECT_EQ(vector_52() >> 16, segment_);
    EXPECT_TRUE(m_.peripheral().barcode_on());
  }

  Machine m_;
  uint16_t segment_;
  HandlerClient bc_;
  unsigned rate_ = 1;
};

// How far a reader's clock may be off and still be decoded, with 5 %
// jitter on every edge (build/bin/barcode_tolerance measures it; these are
// its figures rounded down to half a per cent). The samples fall within a
// tenth of a bit of each bit's middle, so the stop bit's sample, 9.5 bits
// after the edge, sets both sides: a slow reader's stop bit must have begun,
// a fast reader's next start bit must not have. At rate code 1 the bit is
// only 32 instructions and the entry into the receiver may come a quarter
// of a bit late, which narrows the fast side most there. Beyond these
// limits characters come out wrong or with a framing error, never as a
// shorter message with 75h.
struct Tolerance {
  unsigned rate;
  double fast;  // the reader's bits this much shorter
  double slow;  // ... longer
};
inline constexpr Tolerance tolerances[] = {{1, 0.02, 0.04},   {2, 0.025, 0.045}, {3, 0.035, 0.05},
                                           {4, 0.04, 0.045},  {5, 0.04, 0.05},   {6, 0.04, 0.045},
                                           {7, 0.04, 0.045}};
inline constexpr double edge_jitter = 0.05;

}  // namespace kit::handheld::barcode_test
