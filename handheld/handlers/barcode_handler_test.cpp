// barcode-handler (HNBC.EXE) through its entries against the scripted
// reader: every entry, every end of a read, the reader's tolerance.

#include "handheld/handlers/barcode_handler_fixture.h"

namespace kit::handheld::barcode_test {
namespace {

// ---------------------------------------------------------------------------
// Image

TEST(BarcodeHandlerImage, HeaderEntryTableNoticeBitTimesAndSyos) {
  const Bytes& code = image();
  expect_handler_header(code, "BC");
  // The notice fills 24h to 49h and the seven bit-time words 4Ah to 57h, so the name SYOS follows
  // directly at 58h.
  const std::string notice(code.begin() + 0x24, code.begin() + 0x4A);
  EXPECT_EQ(notice.find('\0'), std::string::npos);
  for (unsigned rate = 1; rate <= 7; ++rate) EXPECT_EQ(word(code, 0x4A + 2 * (rate - 1)), bit_time_word(rate));
  EXPECT_EQ(std::string(code.begin() + 0x58, code.begin() + 0x5C), "SYOS");
}


// ---------------------------------------------------------------------------
// Reading at every rate code

class BarcodeRateTest : public BarcodeHandlerTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Each test of this suite starts with the port open at its own rate code, parity mode 0, and the
  // key mode, beep and terminator bytes at 0.
  void SetUp() override { open_plain(GetParam()); }
};

TEST_P(BarcodeRateTest, MessagesOfOneAndOfManyCharactersInOneAndInSeveralReads) {
  const uint8_t irq_before = m_.os().shadow_port_00();
  EXPECT_EQ(sys16(0), bit_time_word(GetParam()));
  // The scan is only scripted here: it waits for the handler to listen, which happens inside the
  // read that follows. Scripted after that read, it would come too late.
  reader_scans(text("A"));
  ReadResult r = bc_.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("A"));
  EXPECT_TRUE(r.guard_intact);
  expect_read_end_state(irq_before);

  std::mt19937 random(GetParam());
  const Bytes message = random_text(random, 40);
  reader_scans(message);
  Bytes got;
  // Forty characters in reads of 15 are 15, 15 and 10. The first read receives the whole message
  // into the handler's buffer and the others drain it; only the last falls short and reports the
  // end.
  for (uint8_t expected : {ok, ok, end_of_message}) {
    r = bc_.read(15);
    EXPECT_EQ(r.status, expected);
    EXPECT_TRUE(r.guard_intact);
    got.insert(got.end(), r.bytes.begin(), r.bytes.end());
    expect_read_end_state(irq_before);
  }
  EXPECT_EQ(got, message);

  // A read of exactly the length takes the whole message; the next read
  // receives a new one.
  reader_scans(text("0123456789"));
  // A count met exactly gives ok and not the end status, so a caller cannot tell from the status
  // alone that the message is complete.
  r = bc_.read(10);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("0123456789"));
  reader_scans(text("XY"));
  r = bc_.read(2);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("XY"));
  EXPECT_EQ(m_.scanner().idle(), true);
}

// The upper bound of Range is exclusive, so this runs codes 1 to 7. It applies to every TEST_P of
// the suite, including the one below.
INSTANTIATE_TEST_SUITE_P(RateCodes, BarcodeRateTest, ::testing::Range(1u, 8u));

// Where the receiver samples (the port trace's reads of port 0Bh after the
// edge): at rate code 1 it has no time for the half-bit wait and samples
// the start bit at once; at every rate the eight data bits and the stop bit
// are sampled within a tenth of a bit of their middles, so the polling sees
// every timer count (a count missed would move a sample by a whole bit).
TEST_P(BarcodeRateTest, SamplesFallInTheMiddleOfEachBit) {
  const double bit = static_cast<double>(m_.timing().barcode_bit(GetParam()));
  reader_scans(Bytes{0x55});
  m_.peripheral().record_falls(true);
  PortTrace trace(m_);
  ASSERT_EQ(bc_.read(1).status, ok);
  const auto& falls = m_.peripheral().falls();
  ASSERT_FALSE(falls.empty());
  const Instructions edge = falls.front();
  std::vector<double> samples;
  unsigned timer_controls = 0;  // before the start-bit sample
  for (const PortAccess& a : trace.accesses()) {
    if (a.at <= edge) continue;
    if (a.port == ports::peripheral && !a.out) samples.push_back(static_cast<double>(a.at - edge) / bit);
    if (a.port == ports::timer_control && a.out && samples.empty()) ++timer_controls;
  }
  ASSERT_EQ(samples.size(), 11u) << "start bit, eight data bits, stop bit, and the line once more";
  // Stop, then start for the bits; with the half-bit wait between, stop,
  // start for the half bit, stop, start for the bits.
  EXPECT_EQ(timer_controls, GetParam() == 1 ? 2u : 4u);
  if (GetParam() == 1) {
    EXPECT_LT(samples[0] * bit, 24) << "the start bit at once, within three counts of the edge";
  } else {
    EXPECT_NEAR(samples[0], 0.5, 0.1);
  }
  for (unsigned i = 1; i < 10; ++i) EXPECT_NEAR(samples[i], i + 0.5, 0.1) << "sample " << i;
  // After the stop bit the receiver looks whether the next start bit has
  // begun, within a few instructions.
  EXPECT_LT((samples[10] - samples[9]) * bit, 12);
}

// ---------------------------------------------------------------------------
// Open, close, restart

TEST_F(BarcodeHandlerTest, OpenMakesTheParameterBlockWithDefaultsAndTakesThePort) {
  m_.os().set_allocation_fill(0x00);
  const uint32_t old_vector = vector_52();
  // The port and its shadow are set to the same value. Open then clears the bit with value 4,
  // turning 05h into 01h, and keeps the 05h in its data segment.
  m_.irq().write(ports::irq, 0x05);  // the edge interrupt on before open
  m_.cpu().write8(cpu::SegOff{L::system_data, L::shadow_block + L::shadow::port_00}, 0x05);
  const EntryResult r = bc_.open();
  ASSERT_EQ(r.status, ok);
  expect_opened_with_defaults(m_, bc_, r, 0x52, old_vector);
  EXPECT_EQ(m_.os().shadow_port_00(), 0x01) << "the edge interrupt off";
  EXPECT_EQ(data8(data_saved_irq), 0x05);
  EXPECT_TRUE(m_.peripheral().barcode_on());
  EXPECT_EQ(m_.os().shadow_port_0b(), ports::periph_barcode_on);
  // FFFCh is minus 4, the bit time of rate code 1, the default.
  EXPECT_EQ(sys16(0), 0xFFFC);
}

TEST_F(BarcodeHandlerTest, OpenKeepsOnlyBit0OfTheKeyModeAndTakesTheRate) {
  // Key mode 3 goes in and 1 is kept; rate code 5 gives 10000h - (4 << 4) = FFC0h.
  open(Bytes{0xFF, 5, 3, 3, 0, 0x0D});
  EXPECT_EQ(data8(data_key_mode), 1);
  EXPECT_EQ(sys16(0), 0xFFC0);
  EXPECT_EQ(m_.os().port_params(2)[3], 3) << "the block itself is not changed";
}

TEST_F(BarcodeHandlerTest, OpenFailures) {
  struct Case {
    const char* what;
    uint8_t port;
    Bytes params;
    uint8_t status;
  } const cases[] = {
      {"port 1", 1, {0xFF, 1, 0, 0, 0, 0}, invalid},
      {"marker 5", 2, {0x05, 1, 0, 0, 0, 0}, invalid},
      {"rate 0", 2, {0xFF, 0, 0, 0, 0, 0}, invalid},
      {"rate 8", 2, {0xFF, 8, 0, 0, 0, 0}, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    const uint16_t segment = m.os().install_file("HNBC", 'H', image());
    Bytes block = c.params;
    block.resize(16, 0);
    m.cpu().write_bytes(cpu::SegOff{params_segment, 0}, block);
    m.cpu().write16(cpu::SegOff{L::system_data, 4}, params_segment);
    // 1234h here and 7777h in CX are marks: a successful open overwrites both, with the bit time
    // and the data segment.
    m.cpu().write16(cpu::SegOff{L::system_data, 0}, 0x1234);
    const EntryResult r = HandlerClient(m, segment, c.port).open(Registers{.cx = 0x7777});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.registers.cx, 0x7777);
    EXPECT_EQ(m.cpu().read_bytes(cpu::SegOff{params_segment, 0}, 16), block) << "left as it was";
    EXPECT_EQ(m.cpu().read16(cpu::SegOff{L::system_data, 0}), 0x1234) << "no bit time stored";
    EXPECT_FALSE(m.peripheral().barcode_on());
  }
  // The fixture's machine has not been opened yet in this test, so the missing SYOS file alone
  // decides the status.
  m_.os().remove_file("SYOS");
  EXPECT_EQ(bc_.open().status, no_syos);
  Machine m;
  // The allocation error 08h must come back unchanged as open's own status.
  m.os().fail_allocations(0x08);
  EXPECT_EQ(HandlerClient(m, m.os().install_file("HNBC", 'H', image()), 2).open().status, 0x08);
}

TEST_F(BarcodeHandlerTest, CloseGivesBackTheVectorAndSwitchesThePortOff) {
  const uint32_t old_vector = vector_52();
  open_plain(2);
  EXPECT_EQ(bc_.close().status, ok);
  EXPECT_EQ(vector_52(), old_vector);
  EXPECT_FALSE(m_.peripheral().barcode_on());
  EXPECT_EQ(m_.os().shadow_port_0b() & ports::periph_barcode_on, 0);
  EXPECT_EQ(m_.os().shadow_port_00() & ports::irq_barcode, 0);
  for (const MemoryBlock& b : m_.os().blocks()) EXPECT_NE(b.owner, 2) << "the data segment is freed";
}

TEST_F(BarcodeHandlerTest, RestartSetsTheVectorEmptiesTheBufferAndSwitchesThePortOn) {
  open_plain(3);
  reader_scans(text("ABCDEF"));
  // Two of six characters are taken, so the buffer still holds four when restart is called.
  ASSERT_EQ(bc_.read(2).status, ok);
  // Interrupt 52h has its vector at 52h * 4. Only the offset word is overwritten, so the offset
  // check below, not the segment check, proves that restart wrote the vector.
  m_.cpu().write16(0x52 * 4, 0x1234);
  m_.peripheral().write(ports::peripheral, 0);
  const EntryResult r = bc_.restart();
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(vector_52() >> 16, segment_);
  EXPECT_NE(vector_52() & 0xFFFF, 0x1234u);
  EXPECT_EQ(data16(data_index_write), buffer_start);
  EXPECT_EQ(data16(data_index_read), buffer_start);
  EXPECT_TRUE(m_.peripheral().barcode_on());
}

// ---------------------------------------------------------------------------
// Control, write and the entries without a job

TEST_F(BarcodeHandlerTest, IdentifyAndTheOtherSubfunctions) {
  open_plain(1);
  EntryResult r = bc_.control(0);
  EXPECT_EQ(r.status, ok);
  // Low byte first, 4342h is "BC", the same name the image test expects in the header.
  EXPECT_EQ(r.registers.cx, 0x4342);
  EXPECT_EQ(r.registers.dx, 0x0100);
  EXPECT_EQ(r.registers.bx, 'O' | 'V' << 8);
  r = bc_.control(1);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.es, bc_.data_segment());
  // ES:DX points at the handler's own six parameter bytes, which start at offset 2 of its data
  // segment.
  EXPECT_EQ(r.registers.dx, 2);
  for (uint8_t sub : {5, 6, 0x7F, 0x80, 0x81, 0xFF}) EXPECT_EQ(bc_.control(sub).status, invalid) << int{sub};
  for (uint16_t entry : {0x18, 0x1E, 0x21}) EXPECT_EQ(bc_.call(entry).status, ok);

  reader_scans(text("ABCDEFGH"));
  ASSERT_EQ(bc_.read(3).status, ok);
  r = bc_.control(3);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 5) << "bytes waiting";
  // Subfunction 4 and flush both empty the buffer; each is tried with characters left over, since
  // an empty buffer would prove nothing.
  EXPECT_EQ(bc_.control(4).status, ok);
  EXPECT_EQ(bc_.control(3).registers.cx, 0);
  reader_scans(text("XY"));
  ASSERT_EQ(bc_.read(1).status, ok);
  EXPECT_EQ(bc_.flush().status, ok);
  EXPECT_EQ(bc_.control(3).registers.cx, 0);
}

TEST_F(BarcodeHandlerTest, SetParametersStoresTheNewBitTimeAndNothingElse) {
  open_plain(1);
  const uint8_t peripheral = m_.os().shadow_port_0b();
  const uint8_t irq = m_.os().shadow_port_00();
  EXPECT_EQ(set_params(Bytes{0xFF, 3, 2, 1, 1, 0x0D}), ok);
  EXPECT_EQ(sys16(0), 0xFFF0);
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{bc_.data_segment(), 2}, 6), (Bytes{0xFF, 3, 2, 1, 1, 0x0D}));
  EXPECT_EQ(m_.os().port_params(2)[1], 1) << "the parameter block keeps its own";
  EXPECT_EQ(m_.os().shadow_port_0b(), peripheral);
  EXPECT_EQ(m_.os().shadow_port_00(), irq);
  // Refused rates must leave rate code 3 in force, both as the stored bit time and as the byte at
  // offset 3, the second parameter.
  for (uint8_t rate : {0, 8, 0xFF}) {
    EXPECT_EQ(set_params(Bytes{0xFF, rate, 0, 0, 0, 0}), invalid);
    EXPECT_EQ(sys16(0), 0xFFF0);
    EXPECT_EQ(data8(3), 3);
  }
}

TEST_F(BarcodeHandlerTest, WriteSendsNothingAndLeavesTheFrame) {
  open_plain(1);
  for (uint16_t count : {0, 1, 200}) {
    const EntryResult r = bc_.call(0x0F, Registers{.bx = 0x300, .cx = count, .es = L::client_segment});
    EXPECT_EQ(r.status, no_write);
    EXPECT_EQ(r.registers.cx, count);
    EXPECT_EQ(r.registers.bx, 0x300);
  }
  EXPECT_TRUE(m_.peripheral().barcode_line());
}

// ---------------------------------------------------------------------------
// Faults on the line and the ends of a read

TEST_F(BarcodeHandlerTest, FramingErrorsGiveCDhAndDiscardTheMessage) {
  open_plain(3);
  const uint8_t irq_before = m_.os().shadow_port_00();
  // The first bad character has a full start bit and a 0 for its stop bit. The second has a start
  // bit of a quarter of a bit, so the line is back at 1 when the receiver samples it at half a
  // bit.
  struct Case {
    const char* what;
    ScanChar bad;
  } const cases[] = {{"stop bit 0", ScanChar{'B', 1, true}}, {"start bit back at 1 early", ScanChar{'B', 0.25}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_.scanner().wait_until_listening();
    m_.scanner().pause(timing().bit_time);
    m_.scanner().scan(text("A"), timing());
    m_.scanner().scan_char(c.bad, timing());
    m_.scanner().scan(text("C"), timing());
    const ReadResult r = bc_.read(10);
    EXPECT_EQ(r.status, framing_error);
    EXPECT_EQ(data16(data_index_write), buffer_start) << "the message discarded";
    if (c.bad.bad_stop) {
      EXPECT_EQ(r.bytes, text("ABC")) << "the character with the bad stop bit is stored";
    }
    expect_read_end_state(irq_before);
    while (!m_.scanner().idle()) m_.idle(1000);
  }
}

TEST_F(BarcodeHandlerTest, ALineHeldLowFor15BitTimesBeforeAReadIsAFramingError) {
  open_plain(2);
  const Instructions bit = timing().bit_time;
  // 12 bit times: the line comes back in time, the message is good.
  m_.scanner().hold_low(12 * bit);
  reader_scans(text("OK"));
  EXPECT_EQ(bc_.read(10).status, end_of_message);
  // 20 bit times: CDh, though the message that follows is whole.
  m_.scanner().hold_low(20 * bit);
  reader_scans(text("OK"));
  const ReadResult r = bc_.read(10);
  EXPECT_EQ(r.status, framing_error);
  // The status reports the error, but the characters are delivered all the same.
  EXPECT_EQ(r.bytes, text("OK"));
}

TEST_F(BarcodeHandlerTest, ParityModesAndParityOnTopOfAFramingError) {
  // 41h has two bits set and C1h three, so the expected results make mode 2 even parity and mode 3
  // odd; modes 0 and 1 look only at bit 7, which must be 0 and 1.
  struct Case {
    uint8_t mode;
    uint8_t sent;
    uint8_t status;
  } const cases[] = {
      {0, 0x41, ok}, {0, 0xC1, parity_error}, {1, 0xC1, ok}, {1, 0x41, parity_error},
      {2, 0x41, ok}, {2, 0xC1, parity_error}, {3, 0xC1, ok}, {3, 0x41, parity_error},
  };
  open_plain(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " byte " << int(c.sent));
    ASSERT_EQ(set_params(Bytes{0xFF, 4, c.mode, 0, 0, 0}), ok);
    reader_scans(Bytes{c.sent});
    // Asking for one byte lets the count end the read, so a good character gives ok and not the
    // end-of-message status.
    const ReadResult r = bc_.read(1);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bytes, Bytes{0x41}) << "bit 7 cleared";
  }
  ASSERT_EQ(set_params(Bytes{0xFF, 4, 2, 0, 0, 0}), ok);
  m_.scanner().wait_until_listening();
  m_.scanner().pause(timing().bit_time);
  // C1h is wrong for mode 2 and its stop bit is bad as well, so the combined status must come
  // instead of either single one.
  m_.scanner().scan_char(ScanChar{0xC1, 1, true}, timing());
  EXPECT_EQ(bc_.read(1).status, framing_and_parity);
}

TEST_F(BarcodeHandlerTest, The256thCharacterIsDroppedWithC9h) {
  // The 5Ah fill marks unwritten bytes inside the handler's segment and the 3Ch block marks the
  // memory from paragraph 12h on, so a write past the buffer into either place would show.
  m_.os().set_allocation_fill(0x5A);
  open_plain(1);
  const uint16_t data = bc_.data_segment();
  m_.cpu().write_bytes(cpu::SegOff{uint16_t(data + 0x12), 0}, Bytes(64, 0x3C));
  std::mt19937 random(9);
  const Bytes message = random_text(random, 256);
  reader_scans(message);
  const ReadResult r = bc_.read(300);
  EXPECT_EQ(r.status, overflow);
  EXPECT_EQ(r.bytes, Bytes(message.begin(), message.begin() + 255));
  EXPECT_TRUE(r.guard_intact);
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 0x11E}, 2), Bytes(2, 0x5A));
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{uint16_t(data + 0x12), 0}, 64), Bytes(64, 0x3C));
}

TEST_F(BarcodeHandlerTest, TheTerminatorEndsTheDelivery) {
  open_plain(2, 0, 0x0D);
  reader_scans(text("AB\rCD"));
  const ReadResult r = bc_.read(10);
  EXPECT_EQ(r.status, terminator_arrived);
  // The terminator is stored but not counted, so the comparison below covers three bytes although
  // the count is 2.
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + 3), text("AB\r")) << "stored after the counted bytes";
  EXPECT_EQ(data16(data_index_write), buffer_start) << "CD discarded";
}

TEST_F(BarcodeHandlerTest, TheKeyboardEndsAReadWhileNoCharacterHasCome) {
  open(Bytes{0xFF, 3, 0, 1, 0, 0});
  const uint8_t irq_before = m_.os().shadow_port_00();
  m_.os().press_key('A');
  ReadResult r = bc_.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(data8(data_key_mode), 3) << "bit 1: the keyboard ended it";
  EXPECT_GE(m_.os().preread_calls(), 1u);
  expect_read_end_state(irq_before);
  // The key is let go first, so that the next read takes a character instead of ending on the
  // keyboard.
  m_.os().release_key();
  reader_scans(text("K"));
  r = bc_.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(data8(data_key_mode), 1) << "a new reception clears bit 1";
}

TEST_F(BarcodeHandlerTest, EventsAndTheTimeOutEndTheWait) {
  open_plain(5);
  const uint8_t irq_before = m_.os().shadow_port_00();
  struct Case {
    uint8_t event;
    uint8_t status;
  } const cases[] = {{L::event_system, event_0}, {L::event_system_4, event_4}};
  for (const Case& c : cases) {
    m_.os().raise_event(c.event);
    // The counter runs on across both cases, so the difference is taken: the routine runs once for
    // event_0 and not at all for event_4.
    const unsigned calls = m_.os().event_routine_calls();
    EXPECT_EQ(bc_.read(10).status, c.status);
    EXPECT_EQ(m_.os().event_routine_calls() - calls, c.status == event_0 ? 1u : 0u);
    expect_read_end_state(irq_before);
  }
  m_.os().set_timeout(3);
  const ReadResult r = bc_.read(10);
  EXPECT_EQ(r.status, timed_out);
  // The read starts somewhere within a tick, so three ticks may last little more than two; the
  // upper limit leaves room for the handler's own work.
  EXPECT_GE(r.took, 2 * m_.timing().tick);
  EXPECT_LT(r.took, 5 * m_.timing().tick);
  expect_read_end_state(irq_before);
}

// A time-out shorter than the message: once the first character is in, the
// read runs to the message's end and the time-out is over; it must not end
// the next read at once.
TEST_F(BarcodeHandlerTest, ATimeOutOverDuringAMessageDoesNotEndTheNextRead) {
  open_plain(5);
  m_.os().set_timeout(8);  // 80 ms; ten characters at rate code 5 take 205 ms
  reader_scans(text("0123456789"));
  EXPECT_EQ(bc_.read(20).status, end_of_message);
  EXPECT_EQ(m_.os().events() & L::event_timeout, 0);
  reader_scans(text("AB"));
  const ReadResult r = bc_.read(20);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("AB"));
}

TEST_F(BarcodeHandlerTest, TheClockTickAndTheTonesRunOnDuringAReception) {
  open_plain(3);
  const Instructions tone_count = m_.timing().tick * m_.timing().ticks_per_tone_count;
  std::mt19937 random(4);
  const Bytes message = random_text(random, 100);  // 128 000 instructions, 25 ticks
  reader_scans(message);
  m_.cpu().write16(cpu::SegOff{L::system_data, L::timer_block + L::timer::tone_1}, 5);
  const uint64_t ticks = m_.os().ticks();
  // The busy flag as each bit is sampled (and the line looked at after
  // each stop bit).
  std::vector<uint8_t> busy_while_sampling;
  m_.on_port_access([&](const PortAccess& a) {
    if (a.port == ports::peripheral && !a.out && m_.irq().enables() == 0xF4) busy_while_sampling.push_back(busy());
  });
  const ReadResult r = bc_.read(200);
  m_.on_port_access({});
  EXPECT_EQ(busy_while_sampling, Bytes(message.size() * 11, busy_receiving));
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, message);
  EXPECT_GE(m_.os().ticks() - ticks, r.took / m_.timing().tick - 1) << "every tick served";
  ASSERT_EQ(m_.peripheral().beeps().size(), 1u);
  const Beep beep = m_.peripheral().beeps()[0];
  EXPECT_EQ(beep.tone, 1u);
  EXPECT_NE(beep.end, kNever) << "the beep started before the read ended during it";
  EXPECT_GE(beep.end - beep.start, 4 * tone_count);
  EXPECT_LE(beep.end - beep.start, 5 * tone_count + 100);
  EXPECT_EQ(m_.os().tone_ticks(1), 0);
}

TEST_F(BarcodeHandlerTest, AGoodMessageBeepsThreeCountsOfTone1AndTheReadDoesNotWaitForIt) {
  open(Bytes{0xFF, 1, 0, 0, 1, 0});
  expect_good_message_beeps(m_, [&] {
    reader_scans(text("OK"));
    return bc_.read(20);
  });
}

// The gap loop after the first character makes no event check: a line that
// toggles without end keeps a read from ever finishing. Any finite burst
// ends it: the characters it makes are received (the 256th and later
// dropped) and the read returns once the line has been quiet for a bit.
TEST_F(BarcodeHandlerTest, ABurstOfNoiseEndsWhenTheLineGoesQuiet) {
  open_plain(1);
  const uint8_t irq_before = m_.os().shadow_port_00();
  const Instructions bit = timing().bit_time;
  std::mt19937 random(6);
  // The burst waits until the receiver listens; otherwise the quiet wait before the reception
  // would absorb it.
  m_.scanner().wait_until_listening();
  m_.scanner().pause(bit);
  // Falls never more than 0.8 of a bit apart.
  for (unsigned i = 0; i < 6000; ++i) {
    // The low and the high part are each below 0.1 + 0.3 = 0.4 of a bit, so the line is never
    // quiet for a whole bit until the burst is over.
    m_.scanner().hold_low(bit / 10 + random() % (bit * 3 / 10));
    m_.scanner().pause(bit / 10 + random() % (bit * 3 / 10));
  }
  const ReadResult r = bc_.read(300);
  EXPECT_TRUE(m_.scanner().idle()) << "the read lasted as long as the burst";
  // Which error the noise gives depends on where the samples fall, so only plain success is
  // excluded.
  EXPECT_NE(r.status, ok);
  EXPECT_LE(r.count, 255);
  EXPECT_TRUE(r.guard_intact);
  expect_read_end_state(irq_before);
  // One more message shows that the burst left nothing behind that would spoil the next reception.
  reader_scans(text("AFTER"));
  EXPECT_EQ(bc_.read(10).bytes, text("AFTER"));
}

// A reader off by any amount, at every rate code: a read either delivers
// the whole message with 75h or ends with a framing error (CDh, or CEh
// with a parity error on top); it never ends with 75h and only the first
// characters. A fast reader's start bit falls right after the previous
// stop bit's sample; it is not lost with the edge request the receiver
// clears there.
TEST_F(BarcodeHandlerTest, AReaderOffByUpTo8PercentNeverYieldsAShortenedMessage) {
  open_plain(1);
  std::mt19937 random(21);
  const Bytes code = text("4001234000015");
  for (unsigned rate = 1; rate <= 7; ++rate) {
    ASSERT_EQ(set_params(Bytes{0xFF, uint8_t(rate), 0, 0, 0, 0}), ok);
    for (int percent = -8; percent <= 8; ++percent) {
      for (double jitter : {0.0, edge_jitter}) {
        for (size_t length : {13, 20, 60}) {
          SCOPED_TRACE(testing::Message() << "rate " << rate << ", reader " << percent << " %, jitter " << jitter
                                          << ", " << length << " characters");
          m_.scanner().seed(random());
          const Bytes message = length == code.size() ? code : random_text(random, length);
          reader_scans(message, timing(percent / 100.0, jitter));
          const ReadResult r = bc_.read(300);
          while (!m_.scanner().idle()) m_.idle(1000);
          if (r.status == end_of_message) {
            EXPECT_EQ(r.bytes, message) << "a good read delivers the whole message";
          } else {
            EXPECT_TRUE(r.status == framing_error || r.status == framing_and_parity) << std::hex << int{r.status};
          }
        }
      }
    }
  }
}

TEST_F(BarcodeHandlerTest, AReaderFastOrSlowByTheStatedFractionIsStillDecoded) {
  open_plain(1);
  std::mt19937 random(3);
  for (const Tolerance& t : tolerances) {
    ASSERT_EQ(set_params(Bytes{0xFF, uint8_t(t.rate), 0, 0, 0, 0}), ok);
    EXPECT_EQ(sys16(0), bit_time_word(t.rate));
    for (double error : {-t.fast, t.slow}) {
      for (int n = 0; n < 3; ++n) EXPECT_TRUE(decodes(random, error, edge_jitter)) << t.rate << " " << error;
    }
    // Well beyond them the messages come out wrong.
    for (double error : {-0.08, 0.08}) EXPECT_FALSE(decodes(random, error, 0)) << t.rate << " " << error;
  }
}

}  // namespace
}  // namespace kit::handheld::barcode_test
