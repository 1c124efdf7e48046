// serial-handler over a long session against a partner that does what a
// partner on a bad line does: random messages at every rate code and parity
// mode, line noise, receive errors, messages too long, XOFF storms, events,
// keys, answers in reply mode, silence. Every call must come back within its
// time-out, leave port 00h, system data word 2 and the buffer indexes right,
// write nothing outside the data segment and the caller's buffers, and
// deliver every message that arrived without error whole and in order.

#include "handheld/handlers/handler_image.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kit::handheld {
namespace {

namespace L = layout;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t terminator = 0x0D;
constexpr uint16_t timeout_ticks = 300;  // 3 s: the longest message takes 1.5 s
constexpr uint16_t guard_paras = 0x10;   // checked after the data segment
constexpr uint8_t guard = 0x5A;

// The bit 7 a character carries in a parity mode.
uint8_t with_parity(uint8_t c, uint8_t mode) {
  c &= 0x7F;
  unsigned ones = 0;
  for (uint8_t v = c; v; v &= static_cast<uint8_t>(v - 1)) ++ones;
  const unsigned p = (mode & 2) ? ((mode & 1) ^ (ones & 1)) : (mode & 1);
  return static_cast<uint8_t>(c | p << 7);
}

struct Tally {
  unsigned messages = 0, delivered_whole = 0, lost = 0;
  unsigned errors_injected = 0, overflows = 0, noise_bursts = 0, xoff_storms = 0, xoff_timeouts = 0;
  unsigned replies = 0, writes = 0, events = 0, keys = 0, timeouts = 0, rate_changes = 0;
};

class Soak {
 public:
  explicit Soak(unsigned seed) : random_(seed), sp_(m_, m_.os().install_file("HNSP", 'H', handler_image("HNSP.EXE")), 1) {}

  void run(Instructions until) {
    m_.os().set_timeout(timeout_ticks);
    ASSERT_EQ(sp_.open().status, 0);
    data_ = sp_.data_segment();
    params_segment_ = m_.os().port_params_segment(1);
    params_ = m_.os().port_params(1);
    m_.cpu().write_bytes(cpu::SegOff{static_cast<uint16_t>(data_ + 0x12), 0}, Bytes(guard_paras * 16, guard));
    struct Move {
      unsigned weight;
      const char* name;
      void (Soak::*run)();
    };
    static constexpr Move moves[] = {
        {8, "change parameters", &Soak::change_parameters}, {37, "read a message", &Soak::read_message},
        {10, "read with an error", &Soak::read_with_error}, {3, "read too long", &Soak::read_too_long},
        {17, "write", &Soak::write_message},                {8, "write into XOFF", &Soak::write_into_xoff},
        {7, "reply", &Soak::reply},                         {4, "events", &Soak::events},
        {3, "key", &Soak::key_ends_read},                   {3, "nothing comes", &Soak::nothing_comes}};
    unsigned total = 0;
    for (const Move& mv : moves) total += mv.weight;
    // The first failure ends the session, with the move that failed named.
    while (m_.now() < until && !::testing::Test::HasFailure()) {
      unsigned what = pick(total);
      const Move* move = moves;
      while (what >= move->weight) what -= move++->weight;
      (this->*move->run)();
      m_.idle(pick(static_cast<unsigned>(m_.timing().from_seconds(3.0))));
      check_memory();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "in move \"" << move->name << "\" at " << m_.timing().to_seconds(m_.now()) << " s, rate "
                      << int{rate()} << ", parity " << int{mode()} << ", terminator " << int{copy_[5]};
      }
    }
    EXPECT_EQ(sp_.close().status, 0);
  }
  const Tally& tally() const { return tally_; }
  Instructions now() const { return m_.now(); }

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  const Instructions& tick() const { return m_.timing().tick; }
  uint8_t mode() const { return copy_[2]; }
  uint8_t rate() const { return copy_[1]; }

  // Message bytes: 7-bit, XON and XOFF among them, the terminator only last.
  Bytes message(size_t length) {
    Bytes b(length);
    for (uint8_t& c : b) {
      do c = static_cast<uint8_t>(pick(128)); while (c == terminator);
    }
    return b;
  }
  size_t longest() const {
    // 1.5 s of characters at the current rate, at most 255.
    const double per_char = m_.timing().to_seconds(m_.timing().serial_bits(rate(), 11));
    return std::min<size_t>(255, static_cast<size_t>(1.5 / per_char));
  }
  Bytes on_the_line(const Bytes& b) const {
    Bytes out;
    for (uint8_t c : b) out.push_back(with_parity(c, mode()));
    return out;
  }
  void noise_first() {
    if (pick(4) != 0) return;
    ++tally_.noise_bursts;
    for (unsigned i = pick(20) + 1; i > 0; --i) {
      m_.serial().send_char(static_cast<uint8_t>(pick(256)), pick(3) == 0 ? ports::usart_framing_error : 0);
    }
  }

  // --- every call, checked ---------------------------------------------------
  void check_call(uint8_t irq_before, Instructions took, Instructions allowed) {
    EXPECT_EQ(m_.os().shadow_port_00(), irq_before);
    EXPECT_EQ(m_.irq().enables(), irq_before);
    EXPECT_EQ(m_.os().port_params_segment(1), params_segment_);
    for (uint16_t at : {uint16_t{0x08}, uint16_t{0x0A}}) {
      const uint16_t index = m_.cpu().read16(cpu::SegOff{data_, at});
      EXPECT_GE(index, 0x1E);
      EXPECT_LE(index, 0x11D);
    }
    EXPECT_LE(took, allowed) << "past the time-out";
    EXPECT_EQ(m_.os().events() & L::event_timeout_armed, 0);
  }
  void check_memory() {
    EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{static_cast<uint16_t>(data_ + 0x12), 0}, guard_paras * 16),
              Bytes(guard_paras * 16, guard))
        << "written past the data segment";
    EXPECT_EQ(m_.os().port_params(1), params_) << "the parameter block is the system's";
  }
  Instructions read_allowance() const { return (timeout_ticks + 2) * tick(); }

  ReadResult read(uint16_t count) {
    const uint8_t irq = m_.os().shadow_port_00();
    const ReadResult r = sp_.read(count);
    EXPECT_TRUE(r.guard_intact);
    check_call(irq, r.took, read_allowance());
    return r;
  }
  EntryResult write(const Bytes& bytes, Instructions allowed) {
    const uint8_t irq = m_.os().shadow_port_00();
    const EntryResult r = sp_.write(bytes);
    check_call(irq, r.took, allowed);
    EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{L::client_segment, 0x200}, static_cast<uint32_t>(bytes.size())), bytes)
        << "the caller's bytes are left alone";
    return r;
  }
  // Reads a message in pieces of random size; returns the bytes delivered
  // and the last status.
  std::pair<Bytes, uint8_t> read_pieces(size_t expected) {
    Bytes got;
    for (;;) {
      const auto count = static_cast<uint16_t>(pick(std::max<unsigned>(2, static_cast<unsigned>(expected) + 8)) + 1);
      const ReadResult r = read(count);
      got.insert(got.end(), r.bytes.begin(), r.bytes.end());
      if (r.status != 0) return {got, r.status};
      EXPECT_EQ(r.count, count);
      if (got.size() >= expected) return {got, 0};
    }
  }

  // --- the partner's moves ----------------------------------------------------
  void change_parameters() {
    copy_ = {0xFF, static_cast<uint8_t>(pick(7) + 1), static_cast<uint8_t>(pick(4)), 1,
             static_cast<uint8_t>(pick(2)), static_cast<uint8_t>(pick(3) == 0 ? terminator : 0)};
    m_.cpu().write_bytes(cpu::SegOff{L::client_segment, 0x100}, copy_);
    EXPECT_EQ(sp_.control(2, Registers{.dx = 0x100, .es = L::client_segment}).status, 0);
    ++tally_.rate_changes;
  }

  void read_message() {
    Bytes body = message(pick(static_cast<unsigned>(longest())) + 1);
    const bool terminated = copy_[5] != 0 && pick(2) == 0 && body.size() < 255;
    Bytes sent = body;
    if (terminated) sent.push_back(terminator);
    noise_first();
    m_.serial().wait_until_listening();
    m_.serial().send(on_the_line(sent));
    ++tally_.messages;
    const auto [got, status] = read_pieces(body.size());
    const uint8_t want = terminated ? 0x74 : 0x75;
    const bool whole = got == body && (status == want || status == 0);
    EXPECT_TRUE(whole) << "status " << std::hex << int{status} << ", " << std::dec << got.size() << " of "
                       << body.size() << " bytes";
    whole ? ++tally_.delivered_whole : ++tally_.lost;
    if (status == 0 && terminated) {
      EXPECT_EQ(read(1).status, 0x74) << "the terminator still waits";
    }
  }

  void read_with_error() {
    Bytes body = message(pick(static_cast<unsigned>(std::min<size_t>(longest(), 60))) + 2);
    size_t bad = pick(static_cast<unsigned>(body.size()));
    // A character with a receive error is taken for XON if it is one.
    if (body[bad] == 0x11) bad = (bad + 1) % body.size();
    if (body[bad] == 0x11) return;
    uint8_t line_errors = 0;
    uint8_t status = 0;
    switch (pick(4)) {
      case 0: line_errors = ports::usart_parity_error; status = 0xCA; break;
      case 1: line_errors = ports::usart_overrun; status = 0xCB; break;
      case 2: line_errors = ports::usart_framing_error; status = 0xCD; break;
      default: status = 0xCA; break;  // the parity bit of the mode is wrong
    }
    m_.serial().wait_until_listening();
    for (size_t i = 0; i < body.size(); ++i) {
      uint8_t c = with_parity(body[i], mode());
      if (i == bad && line_errors == 0) c ^= 0x80;
      m_.serial().send_char(c, i == bad ? line_errors : 0);
    }
    ++tally_.errors_injected;
    const ReadResult r = read(static_cast<uint16_t>(body.size()));
    // A framing error on a character whose bit 7 is then also wrong: CEh.
    if (status == 0xCD && r.status == 0xCE) status = 0xCE;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.bytes, body) << "delivered, bit 7 cleared; the status says it is bad";
    EXPECT_EQ(sp_.control(3).registers.cx, 0) << "discarded";
  }

  void read_too_long() {
    if (rate() > 3) return;
    const Bytes body = message(256 + pick(20));
    m_.serial().wait_until_listening();
    m_.serial().send(on_the_line(body));
    ++tally_.overflows;
    const ReadResult r = read(255);
    EXPECT_EQ(r.status, 0xC9);
    EXPECT_EQ(r.bytes, Bytes(body.begin(), body.begin() + 255));
  }

  void write_message() {
    const Bytes bytes = message(pick(static_cast<unsigned>(longest())) + 1);
    const size_t before = m_.serial().received().size();
    if (bytes.size() >= 8 && pick(3) == 0) {
      // XOFF and XON a few times while the bytes go out, each hold shorter
      // than the time-out, each XOFF well before the last byte (an XON that
      // comes after the write would leave the output held).
      ++tally_.xoff_storms;
      const auto last_at = static_cast<unsigned>(bytes.size() - 5);
      for (unsigned i = pick(4) + 1, at = 0; i > 0 && at < last_at; --i) {
        at = std::min(last_at, at + pick(last_at) + 1);
        m_.serial().wait_for_bytes(before + at);
        m_.serial().send({0x13});
        m_.serial().pause(pick(static_cast<unsigned>(m_.timing().from_seconds(1.0))));
        m_.serial().send({0x11});
      }
    }
    ++tally_.writes;
    // Each byte has its own time-out.
    const EntryResult r = write(bytes, (bytes.size() + 2) * (timeout_ticks + 2) * tick());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.registers.cx, bytes.size());
    // Let the last character and a storm's XON (if it comes only now) pass.
    m_.idle(m_.timing().from_seconds(1.1) + 3 * m_.usart().character_time());
    Bytes expected = on_the_line(bytes);
    if (copy_[5]) expected.push_back(with_parity(terminator, mode()));
    const Bytes& line = m_.serial().received_bytes();
    EXPECT_EQ(Bytes(line.begin() + static_cast<std::ptrdiff_t>(before), line.end()), expected);
    drop_stray_flow_characters();
  }

  void write_into_xoff() {
    // XOFF with no XON: the write ends at the time-out; the output stays
    // held until an XON comes during the next write.
    const Bytes bytes = message(pick(30) + 10);
    const size_t before = m_.serial().received().size();
    m_.serial().wait_for_bytes(before + 2);
    m_.serial().send({0x13});
    ++tally_.xoff_timeouts;
    const EntryResult r = write(bytes, (bytes.size() + 2) * (timeout_ticks + 2) * tick());
    EXPECT_EQ(r.status, 0xC8);
    m_.idle(3 * m_.usart().character_time());
    const size_t sent = m_.serial().received().size() - before;
    EXPECT_EQ(sent, r.registers.cx) << "no terminator after a failed write";
    const Instructions last = m_.serial().received().back().at;
    EXPECT_LE(m_.now() - last, (timeout_ticks + 3) * tick() + 4 * m_.usart().character_time());
    // The next write: the partner frees it once the handheld writes again.
    m_.serial().wait_until_listening();
    m_.serial().send({0x11});
    const Bytes again = message(3);
    const size_t before_again = m_.serial().received().size();
    EXPECT_EQ(write(again, 5 * (timeout_ticks + 2) * tick()).status, 0);
    m_.idle(3 * m_.usart().character_time());
    EXPECT_EQ(m_.serial().received().size() - before_again, again.size() + (copy_[5] ? 1 : 0));
  }

  void reply() {
    const Bytes question = message(pick(10) + 1);
    // The answer comes while the write still runs, so XON and XOFF in it
    // would be flow control, not data.
    Bytes answer = message(pick(static_cast<unsigned>(std::min<size_t>(longest(), 100))) + 1);
    for (uint8_t& c : answer) {
      if (c == 0x11 || c == 0x13) c = '?';
    }
    const size_t before = m_.serial().received().size();
    EXPECT_EQ(sp_.control(0x80).status, 0);
    m_.serial().wait_for_bytes(before + question.size() + (copy_[5] ? 1 : 0));
    m_.serial().send(on_the_line(answer));
    ++tally_.replies;
    ++tally_.messages;
    const EntryResult w = write(question, (question.size() + 4) * (timeout_ticks + 2) * tick());
    EXPECT_EQ(w.status, 0);
    const auto [got, status] = read_pieces(answer.size());
    const bool whole = got == answer && (status == 0x75 || status == 0);
    EXPECT_TRUE(whole) << "answer: status " << std::hex << int{status} << " got " << ::testing::PrintToString(got)
                       << " of " << ::testing::PrintToString(answer);
    whole ? ++tally_.delivered_whole : ++tally_.lost;
  }

  void events() {
    const uint8_t which[] = {L::event_system, L::event_system_4, L::event_timeout};
    const uint8_t status[] = {0x76, 0x77, 0xC8};
    const unsigned i = pick(3);
    m_.os().raise_event(which[i]);
    ++tally_.events;
    if (pick(2) == 0) {
      EXPECT_EQ(read(10).status, status[i]);
    } else {
      EXPECT_EQ(write(message(5), 8 * (timeout_ticks + 2) * tick()).status, status[i]);
    }
  }

  void key_ends_read() {
    m_.keyboard().pause(pick(static_cast<unsigned>(m_.timing().from_seconds(0.5))) + 1);
    m_.keyboard().press(static_cast<uint8_t>(pick(0x1F)));
    // Held longer than the quiet-line wait: a key is seen only while the read
    // waits for the first character.
    m_.keyboard().pause(m_.timing().from_seconds(0.3));
    m_.keyboard().release();
    ++tally_.keys;
    const ReadResult r = read(10);
    EXPECT_EQ(r.status, 0x75);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(m_.cpu().read8(cpu::SegOff{data_, 0x05}) & 2, 2);
    m_.idle(m_.timing().from_seconds(0.3));
  }

  void nothing_comes() {
    ++tally_.timeouts;
    const ReadResult r = read(10);
    EXPECT_EQ(r.status, 0xC8);
    EXPECT_GE(r.took, (timeout_ticks - 1) * tick());
  }

  // An XON of a storm that came after the write ended is data now; the
  // partner's next message must not be mixed with it.
  void drop_stray_flow_characters() { sp_.flush(); }

  Machine m_;
  std::mt19937 random_;
  HandlerClient sp_;
  uint16_t data_ = 0;
  uint16_t params_segment_ = 0;
  Bytes params_;
  Bytes copy_ = {0xFF, 1, 0, 1, 1, 0};
  Tally tally_;
};

TEST(SerialHandlerSoak, AnHourOnABadLine) {
  Soak soak(20261224);
  const Instructions hour = Timing{}.from_seconds(3600);
  soak.run(hour);
  const Tally& t = soak.tally();
  std::printf("simulated %.0f s: %u messages (%u whole, %u lost), %u writes, %u replies, %u receive errors, "
              "%u overflows, %u noise bursts, %u XOFF storms, %u XOFF time-outs, %u events, %u keys, %u silent "
              "time-outs, %u parameter changes\n",
              Timing{}.to_seconds(soak.now()), t.messages, t.delivered_whole, t.lost, t.writes, t.replies,
              t.errors_injected, t.overflows, t.noise_bursts, t.xoff_storms, t.xoff_timeouts, t.events, t.keys,
              t.timeouts, t.rate_changes);
  EXPECT_EQ(t.lost, 0u);
  EXPECT_GT(t.messages, 500u);
}

}  // namespace
}  // namespace kit::handheld
