// barcode-handler (HNBC.EXE) for an hour of handheld time against a
// jittery reader, with noise and faults.

#include "handheld/handlers/barcode_handler_fixture.h"

#include <cstdio>

namespace kit::handheld::barcode_test {
namespace {

// An hour of handheld time: the application reads one message after the
// other in pieces of random size and does other work between them; the
// reader scans random messages at random rates, its clock off by anything
// up to the stated tolerance either way and 5 % jitter on every edge. Some
// scans come with noise before the read (the quiet wait must absorb it),
// and some are faulty: a character with a bad start or stop bit, noise in
// the message, the line held low before the read, no scan at all (the
// time-out ends the read), or a reader off by more than the tolerance, up
// to 8 %. Every read returns, nothing is written outside the buffers
// (guards around the caller's buffer, behind the message buffer and after
// the data segment), the port is left as it was after every read, every
// message scanned without fault is delivered whole and in order, and no
// message scanned whole is ever taken as good (75h) with fewer or other
// characters.
TEST_F(BarcodeHandlerTest, SoakAnHourOfScansWithJitterNoiseAndFaults) {
  m_.os().set_allocation_fill(0x5A);
  open_plain(1);
  const uint16_t data = bc_.data_segment();
  const cpu::SegOff behind_data{uint16_t(data + 0x12), 0};
  const Bytes guard(64, 0x3C);
  m_.cpu().write_bytes(behind_data, guard);
  const Bytes params_before = m_.os().port_params(2);
  const uint8_t irq_before = m_.os().shadow_port_00();
  m_.os().set_timeout(300);  // 3 s
  std::mt19937 random(2026);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto noise = [&](Instructions bit, unsigned bits) {
    for (Instructions spent = 0; spent < bits * bit;) {
      const auto low = static_cast<Instructions>(uniform(0.2, 3) * bit);
      const auto high = static_cast<Instructions>(uniform(0.2, 3) * bit);
      m_.scanner().hold_low(low);
      m_.scanner().pause(high);
      spent += low + high;
    }
  };
  struct {
    unsigned messages = 0, delivered = 0, faults = 0, absorbed_noise = 0, timeouts = 0, lost = 0, shortened = 0;
  } n;
  const Instructions hour = m_.timing().from_seconds(3600);
  while (m_.now() < hour) {
    const unsigned rate = 1 + random() % 7;
    if (rate != rate_) {
      ASSERT_EQ(set_params(Bytes{0xFF, uint8_t(rate), 0, 0, 0, 0}), ok);
    }
    const Tolerance& tolerance = tolerances[rate - 1];
    const unsigned kind = random() % 100;
    // Kinds 22-26: a reader beyond the tolerance, fast or slow.
    const double error = kind >= 22 && kind < 27
                             ? (random() & 1 ? -uniform(tolerance.fast, 0.08) : uniform(tolerance.slow, 0.08))
                             : uniform(-tolerance.fast, tolerance.slow);
    const ScanTiming t = timing(error, edge_jitter);
    m_.scanner().seed(random());
    const Bytes message = random_text(random, 1 + random() % 40);
    bool faultless = kind < 22 || kind >= 27, scanned = true, whole = true;
    if (kind < 10) {
      noise(t.bit_time, 20 + random() % 180);
      ++n.absorbed_noise;
    } else if (kind < 12) {
      m_.scanner().hold_low(20 * t.bit_time);
      faultless = false;
    }
    if (kind == 12) {
      scanned = faultless = whole = false;
      ++n.timeouts;
    } else {
      m_.scanner().wait_until_listening();
      m_.scanner().pause(t.bit_time * (1 + random() % 20));
    }
    if (kind >= 13 && kind < 19) {
      const size_t bad = random() % message.size();
      for (size_t i = 0; i < message.size(); ++i) {
        ScanChar c{message[i]};
        if (i == bad && (random() & 1)) c.bad_stop = true;
        if (i == bad && !c.bad_stop) c.start_length = 0.2;
        m_.scanner().scan_char(c, t);
      }
      faultless = false;
    } else if (kind >= 19 && kind < 22) {
      m_.scanner().scan(Bytes(message.begin(), message.begin() + message.size() / 2), t);
      noise(t.bit_time, 5 + random() % 30);
      m_.scanner().scan(Bytes(message.begin() + message.size() / 2, message.end()), t);
      faultless = whole = false;
    } else if (scanned) {
      m_.scanner().scan(message, t);
    }
    if (!faultless) ++n.faults;
    ++n.messages;

    // The application takes the message in pieces.
    Bytes got;
    uint8_t status = ok;
    do {
      const ReadResult r = bc_.read(static_cast<uint16_t>(1 + random() % 80));
      ASSERT_TRUE(r.guard_intact);
      got.insert(got.end(), r.bytes.begin(), r.bytes.end());
      status = r.status;
      ASSERT_EQ(busy(), busy_closed);
      ASSERT_EQ(m_.os().shadow_port_00(), irq_before);
      ASSERT_EQ(m_.irq().enables(), irq_before);
      ASSERT_EQ(sys16(4), data16(0));
      ASSERT_EQ(sys16(0), bit_time_word(rate));
      ASSERT_EQ(vector_52() >> 16, segment_);
      ASSERT_EQ(m_.os().shadow_port_0b() & ports::periph_barcode_on, ports::periph_barcode_on);
      ASSERT_GE(data16(data_index_write), buffer_start);
      ASSERT_LE(data16(data_index_write), buffer_start + 255);
    } while (status == ok && bc_.control(3).registers.cx != 0);
    if (faultless) {
      ++(got == message && (status == ok || status == end_of_message) ? n.delivered : n.lost);
    } else if (!scanned) {
      ASSERT_EQ(status, timed_out);
    }
    if (whole && (status == ok || status == end_of_message) && got != message) ++n.shortened;
    ASSERT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 0x11E}, 2), Bytes(2, 0x5A));
    ASSERT_EQ(m_.cpu().read_bytes(behind_data, guard.size()), guard);
    ASSERT_EQ(m_.os().port_params(2), params_before);

    // The reader finishes what it was doing; the application works a while.
    while (!m_.scanner().idle()) m_.idle(10'000);
    m_.idle(m_.timing().from_seconds(uniform(0.2, 3)));
  }
  std::printf("soak: %.0f s of handheld time, %u messages, %u faults injected, %u noise bursts absorbed, "
              "%u time-outs, %u delivered whole, %u lost, %u taken as good but not whole\n",
              m_.timing().to_seconds(m_.now()), n.messages, n.faults, n.absorbed_noise, n.timeouts, n.delivered,
              n.lost, n.shortened);
  EXPECT_EQ(n.lost, 0u);
  EXPECT_EQ(n.shortened, 0u);
  EXPECT_EQ(n.delivered + n.faults, n.messages);
}

}  // namespace
}  // namespace kit::handheld::barcode_test
