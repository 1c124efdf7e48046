// The protocol handler stacked on top of the real serial and bar-code handlers: the
// three images as built, converted by orvel into one RAM MDS file,
// downloaded into the simulated handheld and found there by the directory
// search of the protocol handler's open; a scripted partner on the serial
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "handheld/handlers/port_handler_test_support.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/mds_loader.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

namespace fs = std::filesystem;
namespace L = kit::handheld::layout;
using namespace kit::handheld;
using kit_test_support::program_path;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t ok = 0x00, invalid = 0x65, not_present = 0x69, no_write = 0x6D, end_of_message = 0x75,
                  timed_out = 0xC8;
constexpr uint16_t open_entry = 0x06;
// Protocol handler data segment and lower handler data segment offsets.
constexpr uint16_t wn_mode = 0x03, wn_beep = 0x04, wn_state = 0x05;
constexpr uint16_t lower_rate = 0x03, lower_parity = 0x04, lower_terminator = 0x07;
// One period of the delay timer: 8000h timer counts.
constexpr Instructions timer_period = 0x8000 * Timing{}.timer_count;
constexpr Instructions tone_count = Timing{}.tick * Timing{}.ticks_per_tone_count;

// Takes a std::string so that a message can hold 00h: a bare literal would end at its first NUL,
// which is why such messages are passed with an explicit length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using screen_test::read_file;

// The RAM MDS file of the three handlers, made once by orvel @HANDLERS.
const std::string& handlers_mds() {
  // Built on the first call and shared by every test in the process. If orvel fails, the exception
  // leaves the static uninitialised, so the next call tries again.
  static const std::string mds = [] {
    platform::ScratchFolder folder;
    for (const char* exe : {"HNSP.EXE", "HNBC.EXE", "HNWN.EXE"}) fs::copy_file(program_path(exe), folder.path() / exe);
    std::ofstream(folder.path() / "HANDLERS.CMD", std::ios::binary)
        << "RAM\r\nHANDLERS.MDS\r\n*\r\nHNSP.EXE(HNSP)\tH\r\nHNBC.EXE(HNBC)\tH\r\nHNWN.EXE(HNWN)\tH\r\n*\r\n";
    const auto run = kit_test_support::run_program(program_path("orvel"), {"@HANDLERS"}, folder.path());
    if (run.exit_code != 0) throw std::runtime_error("orvel @HANDLERS failed: " + run.out + run.err);
    return read_file(folder.path() / "HANDLERS.MDS");
  }();
  return mds;
}

// A parameter block for a port, in the layout of the port parameter block.
struct Params {
  // Tests name just the fields they change, and designated initialisers must follow the
  // declaration order, so moving a field here can break them.
  uint8_t rate = 1, parity = 0, key_mode = 1, beep = 1, terminator = 0;
  // FFh is a marker that the protocol handler's open accepts; the bad_marker case writes 05h and
  // is refused.
  uint8_t proto_marker = 0xFF, proto_mode = 0;
};

// Each test gets its own machine with the three images loaded afresh, so memory, beeps and port
// state never carry over. A test normally calls open, scripts what the partner or scanner will do,
// and then makes the read or write during which that script plays.
class ProtocolHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<LoadedFile> files = load_ram_mds(m_.os(), handlers_mds());
    ASSERT_EQ(files.size(), 3u);
    wn_segment_ = m_.os().find_file("HNWN")->segment;
  }

  // Puts a parameter block in place for the port, as a set-up routine leaves one.
  void set_params(uint8_t port, const Params& p) {
    // Rate is at offset 1, parity 2, key mode 3, beep 4, terminator 5, and the protocol handler's
    // marker and mode at 8 and 9; the rest up to 16 bytes is zero.
    Bytes block{0xFF, p.rate, p.parity, p.key_mode, p.beep, p.terminator, 0, 0, p.proto_marker, p.proto_mode};
    block.resize(16, 0);
    // The segments are 10h paragraphs apart, which is 256 bytes, so the two 16-byte blocks do not
    // overlap.
    const uint16_t segment = port == 1 ? 0x4E00 : 0x4E10;
    m_.cpu().write_bytes(kit::cpu::SegOff{segment, 0}, block);
    // The handlers find the block through a word at twice the port number: offset 2 for port 1,
    // offset 4 for port 2.
    m_.cpu().write16(kit::cpu::SegOff{L::system_data, uint16_t(2 * port)}, segment);
  }
  HandlerClient& open(uint8_t port, std::optional<Params> params = Params{}) {
    // An empty `params` leaves the port's block as the test prepared it.
    if (params) set_params(port, *params);
    // emplace destroys the client of an earlier open, so a reference returned before must not be
    // used after the next call.
    wn_.emplace(m_, wn_segment_, port);
    const EntryResult r = wn_->open(port == 1 ? "WN;HNSP" : "WN;HNBC");
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(r.status, ok);
    return *wn_;
  }
  // Looked up on every call, because the entry's word 0Ah names the lower handler's data segment
  // just while the port is open; after close it is 0.
  uint16_t lower_data() { return m_.os().port_entry_word(wn_->port(), 0x0A); }
  uint8_t lower8(uint16_t offset) { return m_.cpu().read8(kit::cpu::SegOff{lower_data(), offset}); }
  uint8_t wn8(uint16_t offset) { return m_.cpu().read8(kit::cpu::SegOff{wn_->data_segment(), offset}); }
  uint16_t state() { return m_.cpu().read16(kit::cpu::SegOff{wn_->data_segment(), wn_state}); }
  // Offset 200h of the client segment is where a write's bytes are placed, so this shows what the
  // handler did to its caller's buffer.
  Bytes client_bytes(size_t n) { return m_.cpu().read_bytes(kit::cpu::SegOff{L::client_segment, 0x200}, n); }
  void partner_sends(const Bytes& message) {
    // The wait goes into the partner's script ahead of the message, so the characters do not start
    // before the handheld is ready to receive.
    m_.serial().wait_until_listening();
    m_.serial().send(message);
  }
  // Beeps since `from` (an index into the beep list), as tones.
  std::vector<unsigned> tones_since(size_t from) {
    std::vector<unsigned> tones;
    const auto& beeps = m_.peripheral().beeps();
    for (size_t i = from; i < beeps.size(); ++i) tones.push_back(beeps[i].tone);
    return tones;
  }

  // Declared before wn_, so the machine outlives the client that is built on it.
  Machine m_;
  uint16_t wn_segment_ = 0;
  std::optional<HandlerClient> wn_;
};

TEST(ProtocolHandlerImage, HeaderFileNamesAndNoticeAfterTheCode) {
  const Bytes code = exe_load_module(read_binary_file(program_path("HNWN.EXE")));
  kit::handheld::port_handler_test::expect_handler_header(code, "WN");
  // Two names of four characters: the lower handler for port 1, then the one for port 2.
  EXPECT_EQ(std::string(code.begin() + 0x24, code.begin() + 0x2C), "HNSPHNBC");
  const std::string notice(code.end() - 38, code.end());
  EXPECT_EQ(notice.find('\0'), std::string::npos);
  EXPECT_NE(notice.find("Orvel"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Escape sequences

TEST_F(ProtocolHandler, SetPortSendsTheSequenceAndTheNextMessageGoesOutAtTheNewRate) {
  HandlerClient& wn = open(1);
  // n = 44: rate 7 - 4 = 3, parity (44 >> 4) AND 3 = 2 (even).
  EntryResult r = wn.write(text("\x1B-y44PC"));
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 7);
  EXPECT_EQ(lower8(lower_parity), 2);
  // 'C' is 43h with three one bits, so even parity sets bit 7 and gives C3h. 'P' is 50h with two
  // one bits and looks the same under either parity, so it cannot show when the change took
  // effect.
  EXPECT_EQ(m_.serial().received_bytes(), text("\x1B-y44P\xC3")) << "'C' with even parity after the sequence";
  // n = 12: rate 3, parity 0.
  r = wn.write(text("\x1B-y12P"));
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 6);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(lower8(lower_rate), 3);
  EXPECT_EQ(lower8(lower_parity), 0);
  // The stored rate byte could change without the line following it; this checks the rate the
  // machine really runs at.
  EXPECT_EQ(m_.rate().code(), 3u);
  // A partner fixed at rate code 3 now talks with the handheld both ways.
  m_.serial().set_rate_code(3);
  const size_t before = m_.serial().received().size();
  EXPECT_EQ(wn.write(text("C")).status, ok);
  EXPECT_EQ(m_.serial().received_bytes().back(), 'C');
  EXPECT_EQ(m_.serial().received().size(), before + 1);
  partner_sends(text("OK"));
  const ReadResult answer = wn.read(10);
  EXPECT_EQ(answer.status, end_of_message) << "no framing error at the new rate";
  EXPECT_EQ(answer.bytes, text("OK"));
}

TEST_F(ProtocolHandler, ARejectedRateSendsTheLetterAs00hInTheCallersBuffer) {
  HandlerClient& wn = open(1);
  const EntryResult r = wn.write(text("\x1B-y7p"));
  EXPECT_EQ(r.status, invalid);
  // All five bytes count as written (escape, '-', 'y', '7', 'p') although the last was replaced.
  EXPECT_EQ(r.registers.cx, 5);
  EXPECT_EQ(client_bytes(5), text(std::string("\x1B-y7\0", 5)));
  EXPECT_EQ(m_.serial().received_bytes(), text(std::string("\x1B-y7\0", 5)));
  EXPECT_EQ(lower8(lower_rate), 1) << "nothing changes";
}

TEST_F(ProtocolHandler, ANumberAbove255DropsTheSequenceAndASplitSequenceActsAsOne) {
  HandlerClient& wn = open(1);
  // Dropping the sequence is not an error: the status is ok and, as the last check shows, its
  // bytes still reach the partner as they are.
  EXPECT_EQ(wn.write(text("\x1B-y300P")).status, ok);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(lower8(lower_rate), 1);
  // The parts join to "AB" and the sequence for n = 12, so the progress made and the digit 1 must
  // be kept in the handler's data segment between calls.
  for (const char* part : {"AB\x1B", "-y", "1", "2P"}) EXPECT_EQ(wn.write(text(part)).status, ok) << part;
  EXPECT_EQ(lower8(lower_rate), 3);
  EXPECT_EQ(m_.serial().received_bytes(), text("\x1B-y300PAB\x1B-y12P"));
}

struct DelayCase {
  const char* name;
  uint8_t port;
  std::string bytes;
  uint8_t status;
  // Expected wait in periods of the delay timer; 5 periods are 5 * 8000h timer counts.
  unsigned periods;
  uint16_t state_after;
  // Found by googletest through the argument's type, so a failure prints the case name instead of
  // the raw bytes of the struct.
  friend void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }
};

class Delay : public ProtocolHandler, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(Delay, WaitsItsTimerPeriods) {
  const DelayCase& c = GetParam();
  HandlerClient& wn = open(c.port);
  const EntryResult r = wn.write(text(c.bytes));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.registers.cx, c.bytes.size());
  EXPECT_EQ(state(), c.state_after);
  const Instructions wait = c.periods * timer_period;
  // The lower bound holds for both ports. On port 1 sending the bytes takes time of its own, so an
  // upper bound is checked on port 2 alone.
  EXPECT_GE(r.took, wait);
  // On port 2 nothing is passed down (the bar-code handler would refuse a
  // byte with 6Dh), so the write is the wait and little else.
  if (c.port == 2) {
    EXPECT_LT(r.took, wait + 3000);
  } else {
    EXPECT_EQ(m_.serial().received_bytes(), text(c.bytes));
  }
  EXPECT_EQ(m_.os().shadow_port_00(), 0x01) << "port 00h as it was";
}

// "\x1B" "E" is written as two literals because a hex escape takes every hex digit that follows,
// and E is one. The two 5z and 5Z cases wait equally long but differ in the end state: the
// lower-case letter leaves 3, where another parameter may follow, the capital leaves 0.
const DelayCase delay_cases[] = {
    {"escape_E_port2", 2, "\x1B" "E", ok, 5, 0},
    {"escape_E_port1", 1, "\x1B" "E", ok, 5, 0},
    {"number_1Z_port2", 2, "\x1B-y1Z", ok, 5, 0},
    {"number_5z_port2", 2, "\x1B-y5z", ok, 27, 3},
    {"number_5Z_port2", 2, "\x1B-y5Z", ok, 27, 0},
};
// The names become part of the test names, where googletest allows letters, digits and
// underscores, and they must differ within a table.
INSTANTIATE_TEST_SUITE_P(Sequences, Delay, ::testing::ValuesIn(delay_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolHandler, OnPort2OnlyIdleBytesArePassedDownAndRefused) {
  HandlerClient& wn = open(2);
  EntryResult r = wn.write(text("\x1B-y12P"));
  EXPECT_EQ(r.status, ok) << "the sequence never reaches the bar-code handler";
  EXPECT_EQ(lower8(lower_rate), 3) << "but it sets the rate";
  r = wn.write(text("AB"));
  EXPECT_EQ(r.status, no_write);
}

TEST_F(ProtocolHandler, ReplyParameterAsksForAReplyOrIsRejected) {
  HandlerClient& wn = open(1);
  // n = 1: the write of the "s" waits for the partner's reply, which the
  // next read hands out without an acknowledgement beep.
  m_.serial().wait_for_bytes(7);
  // Scripted to follow the seventh byte, the "s" (2 for "GO", 5 for the sequence), so the reply
  // arrives while the write is still waiting for it.
  m_.serial().send(text("REPLY"));
  EntryResult r = wn.write(text("GO\x1B-y1s"));
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 7);
  EXPECT_EQ(state(), 3) << "a parameter may follow a lower-case letter";
  // 10h on top of the beep flag 01h marks a reply that is held for the next read; the read that
  // delivers it brings the byte back to 01h.
  EXPECT_EQ(wn8(wn_beep), 0x11);
  // Counted after the write, so that just the beeps of the read are compared.
  const size_t beeps = m_.peripheral().beeps().size();
  ReadResult reply = wn.read(10);
  EXPECT_EQ(reply.status, end_of_message);
  EXPECT_EQ(reply.bytes, text("REPLY"));
  EXPECT_EQ(m_.peripheral().beeps().size(), beeps) << "no beep for a reply";
  EXPECT_EQ(wn8(wn_beep), 0x01);

  // n = 4: rejected with 65h, the letter sent as 00h, and the machine idle
  // again: the next sequence is seen.
  r = wn.write(text("\x1B-y4s"));
  EXPECT_EQ(r.status, invalid);
  EXPECT_EQ(client_bytes(5), text(std::string("\x1B-y4\0", 5)));
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(wn.write(text("\x1B-y12P")).status, ok);
  EXPECT_EQ(lower8(lower_rate), 3);
}

TEST_F(ProtocolHandler, TheHeldBackTerminatorFollowsTheWholeWrite) {
  HandlerClient& wn = open(1, Params{.terminator = 0x0D});
  EXPECT_EQ(wn.write(text("AB\x1B-y12P")).status, ok);
  EXPECT_EQ(wn.write(text("CD")).registers.cx, 2);
  m_.idle(5'000);  // the last character is still leaving the line
  // The lower handler has 0Dh as its terminator, yet there is one after each whole write and none
  // between "AB" and the sequence or behind the sequence's parts.
  EXPECT_EQ(m_.serial().received_bytes(), text("AB\x1B-y12P\rCD\r"));
  EXPECT_EQ(lower8(lower_terminator), 0x0D) << "given back after the write";
}

TEST_F(ProtocolHandler, IdentifyThroughTheProtocolHandlerAnswersWithTheStatusOnly) {
  HandlerClient& wn = open(1);
  const EntryResult r = wn.control(0, Registers{.bx = 0x1111, .cx = 0x2222, .dx = 0x3333});
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.bx, 0x1111);
  EXPECT_EQ(r.registers.cx, 0x2222);
  EXPECT_EQ(r.registers.dx, 0x3333);
  // An unknown control code is passed down, in contrast to code 0 above, which leaves BX, CX and
  // DX as the caller set them.
  EXPECT_EQ(wn.control(5).status, invalid) << "the lower handler's answer";
}

// ---------------------------------------------------------------------------
// Acknowledgements

TEST_F(ProtocolHandler, Mode0DiscardsAnAcknowledgementAndDeliversTheNextMessage) {
  HandlerClient& wn = open(1, Params{.proto_mode = 0});
  partner_sends(text("\x1B\\+"));
  // The pause ends the first message, so "DATA" arrives as a message of its own and the one read
  // has to skip the first and wait for the second.
  m_.serial().pause(25'000);
  partner_sends(text("DATA"));
  const size_t beeps = m_.peripheral().beeps().size();
  ReadResult r = wn.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("DATA"));
  EXPECT_TRUE(r.guard_intact);
  EXPECT_EQ(tones_since(beeps), (std::vector<unsigned>{1})) << "the good-message beep only";
  // A read of 1 or 2 bytes delivers the start of an acknowledgement.
  partner_sends(text("\x1B\\-"));
  r = wn.read(2);
  // Ok instead of end_of_message tells the caller that bytes are left; the '-' comes with the next
  // read. Mode 0 cannot discard here, as a buffer of 2 bytes never holds the full three-byte
  // acknowledgement.
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("\x1B\\"));
  r = wn.read(1);
  EXPECT_EQ(r.bytes, text("-"));
}

struct AckCase {
  const char* name;
  // Must be longer than three bytes, since the test takes three in a first read that may not end
  // the message.
  std::string message;
  uint8_t beep_flag;
  std::vector<unsigned> tones;
  friend void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }
};

class Acknowledgement : public ProtocolHandler, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Acknowledgement, Mode1DeliversItAndBeepsOnceItIsTakenInFull) {
  const AckCase& c = GetParam();
  HandlerClient& wn = open(1, Params{.beep = c.beep_flag, .proto_mode = 1});
  // Taken in two reads: no beep until the second.
  partner_sends(text(c.message));
  const size_t beeps = m_.peripheral().beeps().size();
  ReadResult r = wn.read(3);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text(c.message.substr(0, 3)));
  // The pattern belongs to the end of the message, so a caller that reads in small pieces hears
  // nothing until the last one.
  EXPECT_TRUE(tones_since(beeps).empty());
  r = wn.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text(c.message.substr(3)));
  EXPECT_EQ(tones_since(beeps), c.tones);
  for (size_t i = beeps; i < m_.peripheral().beeps().size(); ++i) {
    const Beep& b = m_.peripheral().beeps()[i];
    // Tone lengths are counted in timer ticks, so the real length depends on where in a tick the
    // beep starts; hence a range of 2 to 4 counts.
    EXPECT_GE(b.end - b.start, 2 * tone_count);
    EXPECT_LE(b.end - b.start, 4 * tone_count);
    // Between beeps a pause of 30000 passes of a bare LOOP.
    if (i > beeps) {
      EXPECT_GE(b.start - m_.peripheral().beeps()[i - 1].end, 30'000u);
    }
  }
  EXPECT_EQ(m_.os().tone_ticks(1), 0);
  EXPECT_EQ(m_.os().tone_ticks(2), 0);
  EXPECT_EQ(m_.os().shadow_port_0b() & 0x03, 0) << "tone bits off";
  // The handler uses this byte for its own marks while an acknowledgement is pending; afterwards
  // it must hold the configured flag again.
  EXPECT_EQ(wn8(wn_beep), c.beep_flag);
}

// The third byte selects the pattern: '-' four times tone 2, '+' twice tone 1, another character
// four times tone 1. The "other" case has the beep flag off and still beeps, while for a plain
// message the flag decides.
const AckCase ack_cases[] = {
    {"negative", "\x1B\\-AB", 1, {2, 2, 2, 2}},
    {"positive", "\x1B\\+AB", 1, {1, 1}},
    {"other", "\x1B\\?AB", 0, {1, 1, 1, 1}},
    {"message", "HELLO", 1, {1}},
    {"message_no_beep", "HELLO", 0, {}},
};
INSTANTIATE_TEST_SUITE_P(Messages, Acknowledgement, ::testing::ValuesIn(ack_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolHandler, Mode1NegativeAcknowledgementReadWholeBeepsFourTimesTone2) {
  HandlerClient& wn = open(1, Params{.proto_mode = 1});
  partner_sends(text("\x1B\\-"));
  const size_t beeps = m_.peripheral().beeps().size();
  const ReadResult r = wn.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("\x1B\\-"));
  EXPECT_EQ(tones_since(beeps), (std::vector<unsigned>{2, 2, 2, 2}));
}

TEST_F(ProtocolHandler, AnAcknowledgementPatternGivesWayToALongerTone) {
  // Both tone timers are tried, because a pattern of either tone has to respect a tone running on
  // the other as well.
  for (const uint16_t tone : {L::timer::tone_1, L::timer::tone_2}) {
    SCOPED_TRACE(tone);
    HandlerClient& wn = open(1, Params{.proto_mode = 1});
    partner_sends(text("\x1B\\-"));
    // Started before the read, with 5000 ticks to go: more than 4000 left afterwards shows that
    // the read neither stopped nor replaced the tone.
    m_.cpu().write16(kit::cpu::SegOff{L::system_data, uint16_t(L::timer_block + tone)}, 5000);
    const size_t beeps = m_.peripheral().beeps().size();
    const ReadResult r = wn.read(10);
    EXPECT_EQ(r.status, end_of_message);
    EXPECT_LE(tones_since(beeps).size(), 1u) << "only the tone that was running";
    EXPECT_GT(m_.os().tone_ticks(tone == L::timer::tone_1 ? 1 : 2), 4000u) << "and it runs on";
    EXPECT_EQ(wn8(wn_beep), 0x01) << "the acknowledgement is forgotten";
    // The tone is stopped and the port closed so that the second pass starts from silence and can
    // open the port again.
    m_.cpu().write16(kit::cpu::SegOff{L::system_data, uint16_t(L::timer_block + tone)}, 0);
    EXPECT_EQ(wn.close().status, ok);
  }
}

TEST_F(ProtocolHandler, OnPort2AnAcknowledgementFromTheReaderBeepsToo) {
  HandlerClient& wn = open(2, Params{.proto_mode = 1});
  m_.scanner().wait_until_listening();
  m_.scanner().pause(m_.timing().barcode_bit(1));  // the quiet wait still looks for an edge
  m_.scanner().scan(text("\x1B\\+"), m_.timing().barcode_bit(1));
  const size_t beeps = m_.peripheral().beeps().size();
  const ReadResult r = wn.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("\x1B\\+"));
  EXPECT_EQ(tones_since(beeps), (std::vector<unsigned>{1, 1}));
}

TEST_F(ProtocolHandler, AReadTheKeyboardEndsIsPassedThroughUntouched) {
  HandlerClient& wn = open(1, Params{.proto_mode = 0});
  // Pressed before the read, so the read ends on the key with no bytes from the line. Mode 0 would
  // discard an acknowledgement and wait on; a count of 0 must come back at once instead.
  m_.os().press_key(0x0D);
  const size_t beeps = m_.peripheral().beeps().size();
  const ReadResult r = wn.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(tones_since(beeps).size(), 1u) << "the serial handler's beep wait on the key, no pattern";
  EXPECT_EQ(wn8(wn_beep), 0x01);
}

// ---------------------------------------------------------------------------
// Open failures

struct OpenFailure {
  const char* name;
  uint8_t port;
  std::string text;
  uint8_t status;
  bool allocates;  // the parameter block and the data segment were allocated
  friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }
};

class OpenFails : public ProtocolHandler, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFails, WithItsStatusLeavingThePortTableEntryAlone) {
  // Three cases need a prepared machine and are picked by name, so renaming one in the table also
  // drops its preparation. The others fail through port number or text alone.
  const OpenFailure& c = GetParam();
  const std::string name = c.name;
  if (name == "not_present") m_.os().set_port_present(c.port, false);
  if (name == "allocation") m_.os().fail_allocations(0x08);
  if (name == "bad_marker") set_params(c.port, Params{.proto_marker = 0x05});
  // Built directly, because the fixture's open expects success.
  HandlerClient wn(m_, wn_segment_, c.port);
  EXPECT_EQ(wn.open(c.text).status, c.status);
  // Ports 0 and 3 have no entry of their own; for them port 1's entry is checked to be untouched.
  const unsigned entry_port = c.port >= 1 && c.port <= 2 ? c.port : 1;
  EXPECT_EQ(m_.os().port_entry_word(entry_port, 8), 0);
  EXPECT_EQ(m_.os().port_entry_word(entry_port, 0x0A), 0);
  std::vector<uint16_t> data_segments;
  for (const MemoryBlock& b : m_.os().blocks()) {
    // Blocks are told apart by size: 11h paragraphs is the protocol handler's data segment, 12h
    // would be the lower handler's. A change in either handler's data size has to be followed
    // here.
    if (b.paras == 0x11) data_segments.push_back(b.segment);
    EXPECT_NE(b.paras, 0x12) << "the lower handler is not opened";
  }
  ASSERT_EQ(data_segments.size(), c.allocates ? 1u : 0u);
  if (c.allocates) {
    EXPECT_EQ(m_.os().port_entry_word(c.port, 5), data_segments[0]);
  }
}

// A name that no file has gives 12h, while a handler that exists but serves the other port gives
// 65h. Name and port are settled before memory is taken, so those cases leave no segment; a bad
// marker or an absent port is noticed later and leaves one. In the blanks case the name starts at
// character 1 + 254 + 1 = 256, one too far.
const OpenFailure open_failures[] = {
    {"port_0", 0, "WN;HNSP", invalid, false},
    {"port_3", 3, "WN;HNSP", invalid, false},
    {"no_semicolon", 1, "WN HNSP", invalid, false},
    {"nul_first", 1, "", invalid, false},
    {"nul_before_semicolon", 1, std::string("WN\0;HNSP", 8), invalid, false},
    {"blanks_past_the_limit", 1, ";" + std::string(254, ' ') + "HNSP", invalid, false},
    {"wrong_name_port1", 1, ";HNBC", invalid, false},
    {"wrong_name_port2", 2, ";HNSP", invalid, false},
    {"no_such_file", 1, ";XXXX", 0x12, false},
    {"allocation", 1, ";HNSP", 0x08, false},
    {"bad_marker", 1, ";HNSP", invalid, true},
    {"not_present", 1, ";HNSP", not_present, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, OpenFails, ::testing::ValuesIn(open_failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolHandler, TheNameTextMayEndTheLongestOpenText) {
  HandlerClient wn(m_, wn_segment_, 1);
  // 1 + 253 characters come before the name, so it starts at the 255th, the last place allowed,
  // and itself runs on beyond that.
  EXPECT_EQ(wn.open(";" + std::string(253, ' ') + "HNSP").status, ok) << "the name at the 255th character";
}

TEST_F(ProtocolHandler, AFailedLowerOpenLeavesTheEntryPointingAtNoHandler) {
  set_params(1, Params{});
  // Written after set_params, which would put FFh back. The protocol handler checks its own marker
  // at offset 8 and passes, so the failure comes from the lower open.
  m_.cpu().write8(kit::cpu::SegOff{0x4E00, 0}, 0x07);  // a marker the serial handler refuses
  HandlerClient wn(m_, wn_segment_, 1);
  EXPECT_EQ(wn.open(";HNSP").status, invalid);
  EXPECT_EQ(m_.os().port_entry_word(1, 8), 0);
  EXPECT_EQ(m_.os().port_entry_word(1, 0x0A), 0);
  EXPECT_EQ(m_.cpu().read8(kit::cpu::SegOff{wn.data_segment(), 2}), 1) << "word +5: the protocol handler's segment";
}

TEST_F(ProtocolHandler, CloseClosesTheLowerHandlerToo) {
  HandlerClient& wn = open(1);
  EXPECT_EQ(wn.close().status, ok);
  EXPECT_FALSE(m_.peripheral().serial_on());
  EXPECT_EQ(m_.os().port_entry_word(1, 8), 0);
  EXPECT_EQ(m_.os().port_entry_word(1, 0x0A), 0);
  // The port's parameter block does not show up here, because set_params writes it straight into
  // memory without an allocation.
  EXPECT_TRUE(m_.os().blocks().empty()) << "both data segments are freed";
}

// Both port handlers open at once, as an application that scans and sends
// has them: a bar code scanned while the serial handler writes waits for the
// next bar-code read and touches nothing in the meantime.
TEST_F(ProtocolHandler, AScanDuringASerialWriteLeavesTheBarcodePortAlone) {
  set_params(1, Params{});
  set_params(2, Params{});
  // Both clients talk to the lower handlers directly; the protocol handler takes no part in this
  // test.
  HandlerClient barcode(m_, m_.os().find_file("HNBC")->segment, 2);
  HandlerClient serial(m_, m_.os().find_file("HNSP")->segment, 1);
  ASSERT_EQ(barcode.open().status, ok);
  ASSERT_EQ(serial.open().status, ok);
  // Taken after both opens, so that a later difference can only come from the time of the serial
  // write.
  const Bytes port_2_block = m_.os().port_params(2);

  m_.scanner().scan(text("ABC"), m_.timing().barcode_bit(1));
  EXPECT_EQ(serial.write(text("PRICE 12 APPLE")).status, ok);
  EXPECT_TRUE(m_.scanner().idle()) << "the scan came while the serial handler wrote";
  EXPECT_EQ(m_.os().port_params(2), port_2_block);

  m_.scanner().wait_until_listening();
  m_.scanner().scan(text("XYZ"), m_.timing().barcode_bit(1));
  const ReadResult r = barcode.read(10);
  EXPECT_EQ(r.status, end_of_message);
  // "ABC", scanned while no bar-code read was under way, does not turn up in front of "XYZ".
  EXPECT_EQ(r.bytes, text("XYZ"));
  EXPECT_TRUE(r.guard_intact);
}

// The protocol handler's session in the README, run by hhsim as it stands there.
TEST(ProtocolHandlerReadme, TheHhsimSessionGivesTheOutputShown) {
  const char* source = std::getenv("KIT_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::istringstream readme(read_file(fs::path(source) / "README.md"));
  std::string line, script, shown;
  // Points at the text being collected: nothing before the first command, then the script, then
  // the output. Indented lines go there without their four blanks.
  std::string* into = nullptr;
  while (std::getline(readme, line)) {
    if (line == "    $ cat wn.txt") {
      into = &script;
    } else if (line.rfind("    $ build/bin/hhsim WN.MDS", 0) == 0) {
      // Compared by prefix, so the command's remaining arguments do not matter, but the wording up
      // to there must match the README.
      into = &shown;
    } else if (into && line.rfind("    ", 0) == 0) {
      // A "..." line stands for output left out and is skipped. The collected output is later
      // searched as one piece, so lines left out in its middle would make the search fail.
      if (line.rfind("    ...", 0) != 0) *into += line.substr(4) + "\n";
    } else if (into == &shown) {
      // The first line without indentation ends the output; otherwise later examples in the README
      // would be added to it.
      break;
    }
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(shown.empty());

  platform::ScratchFolder folder;
  // The session needs no bar-code handler, so the image is made of two files.
  for (const char* exe : {"HNSP.EXE", "HNWN.EXE"}) fs::copy_file(program_path(exe), folder.path() / exe);
  std::ofstream(folder.path() / "WN.CMD", std::ios::binary) << "RAM\r\nWN.MDS\r\n*\r\nHNSP.EXE(HNSP)\tH\r\nHNWN.EXE(HNWN)\tH\r\n*\r\n";
  ASSERT_EQ(kit_test_support::run_program(program_path("orvel"), {"@WN"}, folder.path()).exit_code, 0);
  std::ofstream(folder.path() / "wn.txt") << script;
  const auto run = kit_test_support::run_program(program_path("hhsim"), {"WN.MDS", "--script", "wn.txt"}, folder.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Soak: random byte streams with escape sequences, split at random, against
// a partner that answers with random messages and acknowledgements.

// Pieces the random streams are made of: sequences, parts of them, and noise.
const char* const stream_pieces[] = {
    "\x1B",  "\x1B-", "\x1B-y", "-y",   "y",    "0",    "1",    "2",   "4",   "5",   "7",   "9",    "12",   "44",
    "255",   "300",   "p",      "P",    "s",    "S",    "z",    "Z",   "q",   "!",   "\x1B" "E", "\x1B-y1s",
    "\x1B-y4s", "\x1B-y12P", "\x1B-y7p", "\x1B-y1z", "DATA", "\r", "\x13", "\x11", "\x1B\\-",
};

TEST_F(ProtocolHandler, SoakRandomWritesAndReadsAlwaysReturnAndStayInTheirBuffers) {
  // The seed is fixed and the standard defines the generator's sequence, so a failing round comes
  // back on every run. An extra or missing call of `random` changes all rounds after it.
  std::mt19937 random(20261224);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  m_.os().set_timeout(20);  // a reply or a message that never comes ends in C8h
  HandlerClient& wn = open(1, Params{.proto_mode = uint8_t(below(2))});

  // What no call may touch: the images and the spare end of the data segment.
  const kit::cpu::SegOff images{L::file_area, 0};
  const Bytes images_before = m_.cpu().read_bytes(images, 0x4000);
  // The data segment has 11h paragraphs, 110h bytes; the 5 bytes from 10Bh are its last.
  const kit::cpu::SegOff spare{wn.data_segment(), 0x10B};
  const Bytes spare_before = m_.cpu().read_bytes(spare, 5);
  const kit::cpu::SegOff write_guard{L::client_segment, 0x1F0};  // 16 bytes before the write buffer

  unsigned writes = 0, reads = 0, delivered = 0, timeouts = 0, rejected = 0;
  Instructions handheld_time = 0;
  for (unsigned round = 0; round < 1000; ++round) {
    // About two rounds in three write, the others read.
    if (below(3) != 0) {
      Bytes stream;
      // One to six pieces. A skipped piece uses up its turn too, so the stream may stay empty, and
      // then the loop below writes nothing.
      for (unsigned k = 1 + below(6); k > 0; --k) {
        if (below(4) == 0) {
          // One piece in four is a random byte from the full range, control characters and 00h
          // included.
          stream.push_back(static_cast<uint8_t>(random()));
        } else {
          const std::string piece = stream_pieces[below(std::size(stream_pieces))];
          // A long delay costs 27 timer periods: keep them rare.
          if (piece.find('z') != std::string::npos && below(2) != 0) continue;
          stream.insert(stream.end(), piece.begin(), piece.end());
        }
      }
      if (below(4) == 0) {
        // A reply for a write that may ask for one.
        m_.serial().wait_until_listening();
        m_.serial().send(text("R"));
      }
      size_t at = 0;
      while (at < stream.size()) {
        // Parts of 1 to 8 bytes cut sequences at any point, so the state has to carry over from
        // call to call.
        const size_t part = std::min(stream.size() - at, size_t{1} + below(8));
        const Bytes bytes(stream.begin() + at, stream.begin() + at + part);
        // Filled anew before every write: 16 guard bytes, then the 256 bytes from the start of the
        // write buffer, all 5Ah.
        m_.cpu().write_bytes(write_guard, Bytes(0x110, 0x5A));
        const EntryResult r = wn.write(bytes);
        ++writes;
        handheld_time += r.took;
        timeouts += r.status == timed_out;
        rejected += r.status == invalid;
        ASSERT_LE(r.registers.cx, part);
        ASSERT_LE(state(), 3) << "round " << round;
        const Bytes after = m_.cpu().read_bytes(write_guard, 0x110);
        // With a part of 3 bytes, indexes 10h to 12h are the buffer and everything else must still
        // be 5Ah. A buffer byte may have become 00h, which is how a rejected letter is sent.
        for (size_t i = 0; i < after.size(); ++i) {
          const bool in_buffer = i >= 0x10 && i < 0x10 + part;
          const uint8_t was = in_buffer ? bytes[i - 0x10] : 0x5A;
          ASSERT_TRUE(after[i] == was || (in_buffer && after[i] == 0)) << "round " << round << " byte " << i;
        }
        at += part;
      }
    } else {
      Bytes message;
      // Half of the messages start as an acknowledgement; with nothing added they are exactly the
      // three bytes.
      if (below(2) == 0) message = {0x1B, '\\', static_cast<uint8_t>("-+?"[below(3)])};
      // Up to seven printable characters, 20h to 20h + 5Eh = 7Eh.
      for (unsigned k = below(8); k > 0; --k) message.push_back(static_cast<uint8_t>(0x20 + below(0x5F)));
      if (message.empty()) message.push_back('M');
      // One time in five nothing is sent, so reads that time out are covered as well.
      if (below(5) != 0) partner_sends(message);
      // Sizes of 1 to 12 against messages of at most 3 + 7 = 10 bytes give both partial and
      // complete reads; what is left over meets a later round.
      const ReadResult r = wn.read(static_cast<uint16_t>(1 + below(12)));
      ++reads;
      delivered += r.count > 0;
      handheld_time += r.took;
      timeouts += r.status == timed_out;
      ASSERT_TRUE(r.guard_intact) << "round " << round;
      ASSERT_LE(r.count, r.buffer.size());
    }
    // Checked after every round, so damage is reported in the round that caused it and not at the
    // end.
    ASSERT_EQ(m_.cpu().read_bytes(images, 0x4000), images_before);
    ASSERT_EQ(m_.cpu().read_bytes(spare, 5), spare_before);
    m_.idle(Timing{}.tick);
  }
  // The counts are printed and not checked; they show whether the random mix really reached
  // time-outs and rejections.
  std::printf("soak: %u writes, %u reads (%u delivering), %u time-outs, %u rejected, %zu beeps, %.1f s of handheld time\n",
              writes, reads, delivered, timeouts, rejected, m_.peripheral().beeps().size(),
              m_.timing().to_seconds(handheld_time));
  // After all rounds the handler must still be able to shut down in an orderly way, whatever state
  // the last write left.
  EXPECT_EQ(wn.close().status, ok);
}
