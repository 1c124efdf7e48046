// serial-handler (HNSP.EXE) as machine code in the handheld simulator, used
// through its entries as an application uses it, against a scripted partner
// on the serial line.

#include "handheld/handlers/handler_image.h"
#include "handheld/handlers/port_handler_test_support.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kit::handheld {
namespace {

namespace L = layout;

using namespace port_handler_test;

// Six hex offsets into these bytes are read directly by the image test, and the same bytes are
// installed as a file in the simulator, so both kinds of test look at one image.
const Bytes& image() { return handler_image("HNSP.EXE"); }

// Each test gets its own machine with the handler installed but not opened, so a test can still
// script allocation failures, remove files or write a parameter block before it calls open.
class SerialHandlerTest : public ::testing::Test {
 protected:
  SerialHandlerTest() : segment_(m_.os().install_file("HNSP", 'H', image())), sp_(m_, segment_, 1) {}

  // Opens port 1 with a parameter block of these six bytes (none: the
  // handler makes one with its defaults).
  void open(std::optional<Bytes> params = std::nullopt) {
    // The block has to be in place before the entry runs, because open looks at system data word 2
    // to decide between using a block and making one.
    if (params) write_params(*params);
    const EntryResult r = sp_.open();
    // An ASSERT inside a helper returns from the helper and not from the test, so after a failed
    // open the test body still runs on.
    ASSERT_EQ(r.status, ok);
    ASSERT_EQ(r.registers.cx, sp_.data_segment());
  }
  // Byte 0 is the marker, 1 the rate code, 2 the parity mode, 3 the key mode, 4 the beep flag and
  // 5 the terminator. The handler keeps its own copy from offset 2 of its data segment, so the
  // beep flag, byte 4 here, is found there at offset 06h.
  void write_params(const Bytes& params) {
    Bytes block = params;
    block.resize(16, 0);
    // This address is chosen by the test and does not come from the simulated allocator, so the
    // block does not show up in blocks(). Tests that count blocks rely on that, and OpenFailures
    // repeats the address as 0x4E00.
    const uint16_t segment = 0x4E00;
    m_.cpu().write_bytes(cpu::SegOff{segment, 0}, block);
    m_.cpu().write16(cpu::SegOff{L::system_data, 2}, segment);
  }
  uint8_t data8(uint16_t offset) { return m_.cpu().read8(cpu::SegOff{sp_.data_segment(), offset}); }
  uint16_t data16(uint16_t offset) { return m_.cpu().read16(cpu::SegOff{sp_.data_segment(), offset}); }
  uint16_t params_word() { return m_.cpu().read16(cpu::SegOff{L::system_data, 2}); }
  uint32_t vector_53() { return vector(m_, 0x53); }
  // The partner sends a message once the handheld listens.
  void partner_sends(const Bytes& message) {
    // Call this before read(): the entry runs to its end before control comes back to the test, so
    // whatever the partner is to do in the meantime must already be scripted.
    m_.serial().wait_until_listening();
    m_.serial().send(message);
  }
  // A read or write through the entry, checked for what every one of them
  // must leave as it found it: port 00h, system data word 2, the buffer
  // indexes inside the buffer, nothing written outside the caller's buffer.
  ReadResult read(uint16_t count) {
    // The value must be taken before the call, since the check afterwards compares against what
    // the caller had and not against a fixed value.
    const uint8_t irq = m_.os().shadow_port_00();
    const ReadResult r = sp_.read(count);
    check_left_alone(irq);
    EXPECT_TRUE(r.guard_intact);
    return r;
  }
  EntryResult write(const Bytes& bytes) {
    const uint8_t irq = m_.os().shadow_port_00();
    const EntryResult r = sp_.write(bytes);
    check_left_alone(irq);
    return r;
  }
  // Both the shadow and the interrupt controller must hold the old value; restoring just one of
  // them would leave the two disagreeing. The expected parameter segment comes from word 0 of the
  // handler's data segment, so this check needs a handler that has been opened.
  void check_left_alone(uint8_t irq) {
    EXPECT_EQ(m_.os().shadow_port_00(), irq) << "port 00h put back";
    EXPECT_EQ(m_.irq().enables(), irq);
    EXPECT_EQ(params_word(), data16(0)) << "system data word 2 put back";
    // An index equal to buffer_end is accepted as well as one equal to buffer_start.
    for (uint16_t index : {data16(data_index_write), data16(data_index_read)}) {
      EXPECT_GE(index, buffer_start);
      EXPECT_LE(index, buffer_end);
    }
  }
  // The values written to port 11h (the USART's mode and commands).
  static Bytes usart_commands(const PortTrace& trace) { return trace.values(ports::usart_control, true); }

  // The order of these three members matters: they are initialised in the order of declaration,
  // segment_ needs the machine to install the file, and sp_ needs both.
  Machine m_;
  uint16_t segment_;
  HandlerClient sp_;
};

// ---------------------------------------------------------------------------
// Image

TEST(SerialHandlerImage, HeaderEntryTableNoticeAndSyos) {
  const Bytes& code = image();
  expect_handler_header(code, "SP");
  // The end iterator is exclusive, so the notice is the 38 bytes from 24h to 49h and runs right up
  // to the four-byte name at 4Ah. That is the file name whose absence makes open return no_syos.
  const std::string notice(code.begin() + 0x24, code.begin() + 0x4A);
  EXPECT_EQ(notice.find('\0'), std::string::npos);
  EXPECT_EQ(std::string(code.begin() + 0x4A, code.begin() + 0x4E), "SYOS");
}

// ---------------------------------------------------------------------------
// Open and close

TEST_F(SerialHandlerTest, OpenMakesTheParameterBlockWithDefaultsAndTakesThePort) {
  m_.os().set_allocation_fill(0x00);
  // Read before open, which replaces the vector; the shared check needs the old value for
  // comparison.
  const uint32_t old_vector = vector_53();
  const EntryResult r = sp_.open();
  ASSERT_EQ(r.status, ok);
  expect_opened_with_defaults(m_, sp_, r, 0x53, old_vector);
  // The serial interrupt stays off between calls, even with the handler open and the port powered.
  EXPECT_EQ(m_.os().shadow_port_00() & ports::irq_serial, 0);
  EXPECT_TRUE(m_.peripheral().serial_on());
  EXPECT_EQ(m_.rate().code(), 1u);
}

TEST_F(SerialHandlerTest, OpenProgramsThePortAfterItsWait) {
  write_params(Bytes{0xFF, 5, 0, 1, 1, 0});
  PortTrace trace(m_);
  const Instructions start = m_.now();
  ASSERT_EQ(sp_.open().status, ok);
  // The same three bytes are expected wherever the port is programmed: at open, after new
  // parameters, and after a transmitter that stayed busy.
  EXPECT_EQ(usart_commands(trace), (Bytes{0x40, 0xCE, 0x37}));
  EXPECT_EQ(trace.values(ports::rate, true), Bytes{5});
  EXPECT_EQ(m_.rate().code(), 5u);
  // Serial power comes on after the wait of 7200 passes (3 instructions each).
  for (const PortAccess& a : trace.accesses()) {
    // Just the first write to the peripheral port is examined, hence the break. It must come at
    // least 3 x 7200 = 21600 instructions after the start and already have the serial power on.
    if (a.port == ports::peripheral && a.out) {
      EXPECT_EQ(a.value & ports::periph_serial_on, ports::periph_serial_on);
      EXPECT_GE(a.at - start, 3u * 7200);
      break;
    }
  }
}

TEST_F(SerialHandlerTest, OpenFailures) {
  m_.os().set_allocation_fill(0x00);
  // int{port} makes the failure message show a number, as a uint8_t would be printed as a
  // character.
  for (uint8_t port : {0, 2, 0x81}) EXPECT_EQ(HandlerClient(m_, segment_, port).open().status, invalid) << int{port};
  EXPECT_TRUE(m_.os().blocks().empty()) << "checked before anything is allocated";

  // A bad marker: 65h and the block untouched.
  const Bytes bad = {0x5A, 3, 2, 1, 0, 0x0D};
  write_params(bad);
  EXPECT_EQ(sp_.open().status, invalid);
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{0x4E00, 0}, 6), bad);
  EXPECT_TRUE(m_.os().blocks().empty());

  // Marker 0: the defaults, in the existing block.
  write_params(Bytes{0x00, 3, 2, 0, 0, 0x0D});
  ASSERT_EQ(sp_.open().status, ok);
  // The caller's 3, 2, 0, 0 and 0Dh are all replaced: marker 0 gives up the whole block, not just
  // the fields that are zero. The marker itself becomes FFh, so a later open takes the block as it
  // stands.
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{0x4E00, 0}, 6), (Bytes{0xFF, 1, 0, 1, 1, 0}));
  EXPECT_EQ(m_.os().port_params_segment(1), 0x4E00);
}

TEST_F(SerialHandlerTest, OpenPassesAllocationFailuresOnAndNeedsSyos) {
  // With no block present, the parameter block is the first thing allocated, so this failure hits
  // it and word 2 stays 0.
  m_.os().fail_allocations(0x08);
  EXPECT_EQ(sp_.open().status, 0x08) << "no parameter block";
  EXPECT_EQ(m_.os().port_params_segment(1), 0);
  // Supplying a block skips the first allocation, which moves the scripted failure on to the data
  // segment.
  write_params(Bytes{0xFF, 1, 0, 1, 1, 0});
  m_.os().fail_allocations(0x2B);
  EXPECT_EQ(sp_.open().status, 0x2B) << "no data segment";
  m_.os().fail_allocations(0);

  m_.os().remove_file("SYOS");
  const uint32_t vector = vector_53();
  EXPECT_EQ(sp_.open().status, no_syos);
  // The one block counted is the data segment, as the parameter block was placed by write_params
  // outside the allocator.
  EXPECT_EQ(m_.os().blocks().size(), 1u) << "the data segment stays allocated";
  EXPECT_EQ(vector_53(), vector) << "nothing installed";
  EXPECT_FALSE(m_.peripheral().serial_on());
}

// The rate is checked late in open: by then the data segment exists, the vector is set and the
// power is on. A caller that sees this status therefore still has an open handler, with a USART
// that was never programmed.
TEST_F(SerialHandlerTest, RateCode0Gives65AtOpenAndRestartWithThePowerOn) {
  write_params(Bytes{0xFF, 0, 0, 1, 1, 0});
  PortTrace trace(m_);
  const EntryResult r = sp_.open();
  EXPECT_EQ(r.status, invalid);
  EXPECT_EQ(r.registers.cx, sp_.data_segment()) << "the handler is open all the same";
  EXPECT_TRUE(m_.peripheral().serial_on());
  EXPECT_TRUE(usart_commands(trace).empty()) << "the USART is not programmed";
  // A vector holds the offset in its low word and the segment in its high word, so the shift
  // leaves the segment.
  EXPECT_EQ(vector_53() >> 16, segment_);
  EXPECT_EQ(sp_.restart().status, invalid);
  EXPECT_TRUE(usart_commands(trace).empty());
}

TEST_F(SerialHandlerTest, CloseGivesThePortBack) {
  const uint32_t vector = vector_53();
  open();
  PortTrace trace(m_);
  const EntryResult r = sp_.close();
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(vector_53(), vector);
  EXPECT_FALSE(m_.peripheral().serial_on());
  EXPECT_EQ(usart_commands(trace), (Bytes{0x22, 0x00}));
  EXPECT_EQ(m_.os().shadow_port_00() & ports::irq_serial, 0);
  // Close frees the data segment but leaves the parameter block that open made, now with owner 0.
  ASSERT_EQ(m_.os().blocks().size(), 1u) << "only the parameter block is left";
  EXPECT_EQ(m_.os().blocks()[0].owner, 0);
  // Two waits of 3600 passes, three instructions each.
  EXPECT_GE(r.took, 2u * 3 * 3600);

  // A transmitter still busy at close: DAh, after the USART is programmed again.
  open();
  m_.usart().hold_transmitter(kNever);
  EXPECT_EQ(sp_.write(text("A")).status, tx_not_ready);
  m_.usart().write(ports::usart_data, 'B');  // something left in its buffer
  // The failed write has programmed the USART again itself. Clearing the trace here leaves the
  // commands of close alone to be compared.
  trace.clear();
  EXPECT_EQ(sp_.close().status, tx_not_ready);
  // The first three bytes program the port again to get rid of the stuck character, and the last
  // two are the ordinary closing commands seen above. The failure status does not stop close from
  // giving the vector back.
  EXPECT_EQ(usart_commands(trace), (Bytes{0x40, 0xCE, 0x37, 0x22, 0x00}));
  EXPECT_EQ(vector_53(), vector);
}

TEST_F(SerialHandlerTest, SetParametersChecksTheRateAndReprogramsThePort) {
  open();
  const uint16_t data = sp_.data_segment();
  // Subfunction 2 takes the address of a six-byte block in ES:DX. Offset 100h in the client's
  // segment is simply where the test puts it.
  auto set = [&](const Bytes& bytes) {
    m_.cpu().write_bytes(cpu::SegOff{L::client_segment, 0x100}, bytes);
    return sp_.control(2, Registers{.dx = 0x100, .es = L::client_segment}).status;
  };
  // The values lie on both sides of the valid codes 1 to 7. The check comes before the copy, so a
  // refused block leaves the default settings in force.
  for (uint8_t rate : {0, 8, 0xFF}) {
    EXPECT_EQ(set(Bytes{0xFF, rate, 3, 0, 0, 0x0D}), invalid);
    EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 2}, 6), (Bytes{0xFF, 1, 0, 1, 1, 0})) << "nothing changes";
  }
  PortTrace trace(m_);
  EXPECT_EQ(set(Bytes{0xFF, 3, 2, 0, 0, 0x0D}), ok);
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 2}, 6), (Bytes{0xFF, 3, 2, 0, 0, 0x0D}));
  EXPECT_EQ(m_.rate().code(), 3u);
  EXPECT_EQ(usart_commands(trace), (Bytes{0x40, 0xCE, 0x37}));
  // New parameters go into the handler's copy alone. Byte 1 of the block in system memory still
  // has rate code 1 while the port runs with 3.
  EXPECT_EQ(m_.os().port_params(1)[1], 1) << "the parameter block keeps its own";

  // Restart and flush empty the buffer; discard too.
  EXPECT_EQ(set(Bytes{0xFF, 3, 0, 0, 0, 0}), ok);
  partner_sends(text("ABCDEF"));
  EXPECT_EQ(read(2).bytes, text("AB"));
  EXPECT_EQ(sp_.control(3).registers.cx, 4);
  EXPECT_EQ(sp_.flush().status, ok);
  EXPECT_EQ(sp_.control(3).registers.cx, 0);
  m_.cpu().write16(0x53 * 4, 0);
  EXPECT_EQ(sp_.restart().status, ok);
  EXPECT_EQ(vector_53() >> 16, segment_) << "the vector is set again";
  EXPECT_EQ(sp_.control(4).status, ok);
}

TEST_F(SerialHandlerTest, IdentifyAndTheOtherSubfunctions) {
  open();
  EntryResult r = sp_.control(0);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 0x5053);
  EXPECT_EQ(r.registers.dx, 0x0100);
  // The shift binds tighter than the or, so this is 4Fh | 5600h = 564Fh, with O in the low byte.
  // The 5053h in CX is laid out the same way and reads SP from the low byte up.
  EXPECT_EQ(r.registers.bx, 'O' | 'V' << 8);
  r = sp_.control(1);
  EXPECT_EQ(r.status, ok);
  // ES:DX points at the live copy of the parameters in the handler's data segment, the one that
  // subfunction 2 fills.
  EXPECT_EQ(r.registers.es, sp_.data_segment());
  EXPECT_EQ(r.registers.dx, 2);
  // 80h is accepted and 81h is not, so the high bit is no general modifier of the lower
  // subfunctions.
  for (uint8_t sub : {5, 6, 0x7F, 0x81, 0xFF}) EXPECT_EQ(sp_.control(sub).status, invalid) << int{sub};
  EXPECT_EQ(sp_.control(0x80).status, ok);
  EXPECT_EQ(data8(0x1D), 1) << "reply mode";
  for (uint16_t entry : {0x18, 0x1E, 0x21}) EXPECT_EQ(sp_.call(entry).status, ok);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(SerialHandlerTest, AMessageHandedOutOverOneOrSeveralReads) {
  open();
  partner_sends(text("HELLO"));
  // Asking for more than the message holds gives end_of_message with a short count. A count that
  // is met exactly gives ok, even when it takes the last byte, as the reads of 4 and 2 below show.
  ReadResult r = read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("HELLO"));
  EXPECT_EQ(data16(data_index_write), buffer_start) << "emptied";

  partner_sends(text("ABCDEFG"));
  r = read(3);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("ABC"));
  EXPECT_EQ(sp_.control(3).registers.cx, 4) << "bytes waiting";
  r = read(4);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("DEFG")) << "exactly the rest";
  partner_sends(text("XY"));
  r = read(2);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("XY")) << "a new reception";
  EXPECT_EQ(read(0).count, 0) << "a read of 0 bytes receives nothing";
  // The beep goes on after the read has returned, so time has to pass before it can be looked for.
  m_.idle(m_.timing().from_seconds(0.1));
  EXPECT_FALSE(m_.peripheral().beeps().empty()) << "good messages beep (one long beep for three quick ones)";
}

TEST_F(SerialHandlerTest, AGoodMessageBeepsThreeCountsOfTone1AndTheReadDoesNotWaitForIt) {
  open(Bytes{0xFF, 1, 0, 0, 1, 0});
  expect_good_message_beeps(m_, [&] {
    partner_sends(text("OK"));
    return read(20);
  });
}

TEST_F(SerialHandlerTest, TerminatorEndsTheReadAndIsStoredAfterTheCountedBytes) {
  open(Bytes{0xFF, 1, 0, 0, 0, 0x0D});
  partner_sends(text("AB\rCD"));
  const ReadResult r = read(6);
  EXPECT_EQ(r.status, terminator_arrived);
  EXPECT_EQ(r.count, 2);
  // The terminator sits at index 2, right after the two counted bytes. The A5h bytes are the
  // untouched rest of the caller's buffer, so nothing past the terminator was written.
  EXPECT_EQ(r.buffer, (Bytes{'A', 'B', '\r', 0xA5, 0xA5, 0xA5}));
  EXPECT_EQ(data16(data_index_write), buffer_start) << "CD discarded";
  // A terminator that would fall on the first byte past the count is not stored.
  partner_sends(text("XY\r"));
  const ReadResult exact = read(2);
  EXPECT_EQ(exact.status, ok);
  EXPECT_EQ(exact.buffer, text("XY"));
}

TEST_F(SerialHandlerTest, The256thCharacterIsDroppedWithC9) {
  open();
  Bytes message(256);
  // The values run from 30h to 6Fh, so bit 7 is clear throughout and the default parity mode finds
  // no fault. Overflow is then the one error that can be reported.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>('0' + i % 64);
  partner_sends(message);
  // The count is above 256 so that the read cannot end by being satisfied before the overflow
  // shows.
  const ReadResult r = read(300);
  EXPECT_EQ(r.status, overflow);
  EXPECT_EQ(r.bytes, Bytes(message.begin(), message.begin() + 255));
  EXPECT_EQ(data16(data_index_write), buffer_start);
  // 255 fit.
  partner_sends(Bytes(message.begin(), message.begin() + 255));
  EXPECT_EQ(read(255).status, ok);
}

// Mode 0 wants bit 7 clear and mode 1 wants it set. Mode 2 wants an even number of one bits in the
// whole byte and mode 3 an odd one. For 43h, with three one bits, mode 2 needs C3h (four) and mode
// 3 takes 43h as it is.
TEST_F(SerialHandlerTest, ParityModesCheckBit7AndDeliverItCleared) {
  struct Case {
    uint8_t mode;
    uint8_t sent;
    uint8_t line_errors;
    uint8_t status;
  };
  // 41h has two one bits, 43h three.
  const Case cases[] = {
      {0, 0x41, 0, ok},           {0, 0xC1, 0, parity_error},
      {1, 0xC1, 0, ok},           {1, 0x41, 0, parity_error},
      {2, 0x41, 0, ok},           {2, 0xC1, 0, parity_error},
      {2, 0xC3, 0, ok},           {2, 0x43, 0, parity_error},
      {3, 0xC1, 0, ok},           {3, 0x41, 0, parity_error},
      {3, 0x43, 0, ok},           {3, 0xC3, 0, parity_error},
      {0, 0xC1, ports::usart_framing_error, framing_and_parity},
      {0, 0x41, ports::usart_framing_error, framing_error},
      {0, 0xC1, ports::usart_overrun, overrun_error},  // only a framing error takes the parity error on
  };
  open(Bytes{0xFF, 1, 0, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode} << " byte " << std::hex << int{c.sent});
    ASSERT_EQ(sp_.control(2, Registers{.dx = 0x10, .es = L::client_segment}).status, invalid) << "no block yet";
    m_.cpu().write_bytes(cpu::SegOff{L::client_segment, 0x100}, Bytes{0xFF, 1, c.mode, 0, 0, 0});
    ASSERT_EQ(sp_.control(2, Registers{.dx = 0x100, .es = L::client_segment}).status, ok);
    // The byte between two good ones: the error is the message's.
    m_.serial().wait_until_listening();
    // C1h is valid in modes 1 and 3 and 41h in modes 0 and 2, and both are delivered as 41h. The
    // neighbours therefore never cause an error themselves.
    m_.serial().send(Bytes{c.mode & 1 ? uint8_t(0xC1) : uint8_t(0x41)});
    m_.serial().send_char(c.sent, c.line_errors);
    m_.serial().send(Bytes{c.mode & 1 ? uint8_t(0xC1) : uint8_t(0x41)});
    const ReadResult r = read(3);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bytes, (Bytes{0x41, static_cast<uint8_t>(c.sent & 0x7F), 0x41}));
    // A good message read to its exact length leaves the write index three bytes in, since the
    // buffer is not reset until later. An error resets it at once.
    EXPECT_EQ(data16(data_index_write), c.status == ok ? buffer_start + 3 : buffer_start);
  }
}

TEST_F(SerialHandlerTest, ReceiveErrorsGiveTheirCodeAndDiscardTheMessage) {
  struct Case {
    uint8_t line_errors;
    uint8_t status;
  };
  constexpr uint8_t pe = ports::usart_parity_error, oe = ports::usart_overrun, fe = ports::usart_framing_error;
  // The codes follow from the error bits: C9h plus 1 for parity, 2 for overrun and 4 for framing.
  // Overrun with framing gives C9h + 6 = CFh.
  const Case cases[] = {{pe, 0xCA}, {oe, 0xCB}, {pe | oe, 0xCC}, {fe, 0xCD}, {pe | fe, 0xCE}, {oe | fe, 0xCF},
                        {pe | oe | fe, 0xD0}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.line_errors});
    partner_sends(text("AB"));
    m_.serial().send_char('C', c.line_errors);
    m_.serial().send(text("DE"));
    // The two bytes asked for are both good, yet the status is that of the bad C behind them. The
    // whole message is received before any of it is handed out, and an error anywhere in it
    // counts.
    const ReadResult r = read(2);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bytes, text("AB"));
    EXPECT_EQ(data16(data_index_write), buffer_start) << "the rest is discarded";
  }
  // An overrun as the USART makes it: two characters while the interrupt is off.
  partner_sends(text("A"));
  EXPECT_EQ(read(1).status, ok);
}

TEST_F(SerialHandlerTest, XonAndXoffAreDataOutsideAWrite) {
  open();
  partner_sends(Bytes{'A', 0x13, 0x11, 'B'});
  const ReadResult r = read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, (Bytes{'A', 0x13, 0x11, 'B'}));
  EXPECT_EQ(data8(0x1C), 0) << "no flow bits";
}

TEST_F(SerialHandlerTest, TheQuietLineWaitSwallowsWhatComesBeforeTheLineIsSilent) {
  open();
  m_.serial().send(text("NOISE"));  // at once, while the read waits for silence
  // Two gap periods of silence end the noise for certain, so the read starts to listen before REAL
  // is sent.
  m_.serial().pause(m_.timing().gap_period(1) * 2);
  partner_sends(text("REAL"));
  const ReadResult r = read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("REAL"));
}

TEST_F(SerialHandlerTest, EventsEndTheReadWithTheirCode) {
  open();
  const Instructions tick = m_.timing().tick;
  struct Case {
    uint8_t event;
    uint8_t status;
  };
  for (const Case c : {Case{L::event_system, event_0}, Case{L::event_system_4, event_4},
                       Case{L::event_timeout, timed_out}}) {
    m_.os().raise_event(c.event);
    const ReadResult r = read(5);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.count, 0);
  }
  EXPECT_EQ(m_.os().event_routine_calls(), 1u) << "only for 76h";
  // The read consumes the event that ended it. The armed bit is masked out because it belongs to
  // the time-out and not to these events.
  EXPECT_EQ(m_.os().events() & ~L::event_timeout_armed, 0);

  // The time-out covers the whole wait for a message: the quiet line ...
  m_.os().set_timeout(5);
  ReadResult r = read(5);
  EXPECT_EQ(r.status, timed_out);
  EXPECT_GE(r.took, 4 * tick);
  EXPECT_LE(r.took, 6 * tick + m_.timing().gap_period(1));
  // ... and a partner that never stops sending.
  m_.serial().wait_until_listening();
  // These 2000 characters come without a pause, so the message has no end. The time-out must keep
  // running while characters arrive instead of starting again with each; the value set above
  // serves this read too.
  for (int i = 0; i < 200; ++i) m_.serial().send(text("0123456789"));
  r = read(5);
  EXPECT_EQ(r.status, timed_out);
  EXPECT_LE(r.took, 6 * tick + m_.timing().gap_period(1));
  EXPECT_EQ(m_.os().events() & L::event_timeout_armed, 0) << "disarmed";
  EXPECT_EQ(m_.cpu().read8(cpu::SegOff{L::system_data, L::state_block + L::state::timeout_code}), L::state::timeout_off);
}

TEST_F(SerialHandlerTest, KeyboardEndsTheWaitAndMarksTheKeyModeCopy) {
  open();
  const Instructions ms = m_.timing().from_seconds(0.001);
  m_.keyboard().pause(20 * ms);
  m_.keyboard().press(0x1F);  // no key: does not end it
  m_.keyboard().pause(5 * ms);
  m_.keyboard().press(0x05);
  m_.keyboard().pause(5 * ms);
  m_.keyboard().release();
  const Instructions start = m_.now();
  ReadResult r = read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.count, 0);
  // 20 ms before the first press plus 5 ms before the real key make 25 ms. An earlier return would
  // mean that 1Fh had been taken for a key.
  EXPECT_GE(m_.now() - start, 25 * ms);
  // The copy held key mode 1, and adding bit 1 gives 3. The mark shares the byte with the setting,
  // so code that tests the mode has to look at bit 0 alone.
  EXPECT_EQ(data8(data_key_mode), 0x03) << "bit 1: the keyboard ended it";
  EXPECT_EQ(m_.os().preread_calls(), 1u);
  ASSERT_EQ(m_.peripheral().beeps().size(), 1u) << "the beep wait sounds a key beep";

  partner_sends(text("OK"));
  r = read(10);
  EXPECT_EQ(r.bytes, text("OK"));
  EXPECT_EQ(data8(data_key_mode), 0x01) << "cleared by the next reception";

  // Key mode 0: no pre-read routine, and a key does not end the read.
  sp_.close();
  open(Bytes{0xFF, 1, 0, 0, 1, 0});
  m_.os().press_key(0x05);
  m_.os().set_timeout(3);
  EXPECT_EQ(read(10).status, timed_out);
  // The count covers the whole test: one call for each of the two reads in key mode 1, and none
  // for this read.
  EXPECT_EQ(m_.os().preread_calls(), 2u);
}

TEST_F(SerialHandlerTest, ThePreReadRoutineIsCalledUntilItReturns0) {
  open();
  // A result other than 0 means call again, so 1, 7, 0 makes three calls.
  m_.os().set_preread_results({1, 7, 0});
  partner_sends(text("X"));
  EXPECT_EQ(read(1).status, ok);
  EXPECT_EQ(m_.os().preread_calls(), 3u);
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(SerialHandlerTest, WriteSendsWithTheParityBitAndTheTerminatorLast) {
  struct Case {
    uint8_t mode;
    Bytes sent;
  };
  // The terminator gets its parity bit like the data. 0Dh has three one bits, so mode 2 sends 8Dh
  // and mode 3 sends it unchanged.
  const Case cases[] = {{0, {0x41, 0x43, 0x0D}}, {1, {0xC1, 0xC3, 0x8D}}, {2, {0x41, 0xC3, 0x8D}},
                        {3, {0xC1, 0x43, 0x0D}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mode});
    // A new machine for each case starts with an empty record of received bytes, so the comparison
    // covers this write alone.
    Machine m;
    HandlerClient sp(m, m.os().install_file("HNSP", 'H', image()), 1);
    ASSERT_EQ(sp.open().status, ok);
    m.cpu().write_bytes(cpu::SegOff{L::client_segment, 0x100}, Bytes{0xFF, 1, c.mode, 0, 0, 0x0D});
    ASSERT_EQ(sp.control(2, Registers{.dx = 0x100, .es = L::client_segment}).status, ok);
    const EntryResult r = sp.write(Bytes{0xC1, 0x43});  // bit 7 of the caller's bytes does not matter
    EXPECT_EQ(r.status, ok);
    EXPECT_EQ(r.registers.cx, 2) << "the terminator is not counted";
    // Characters can still be on their way out when the write returns, so the partner needs this
    // time to get the last ones.
    m.idle(2 * m.usart().character_time());
    EXPECT_EQ(m.serial().received_bytes(), c.sent);
  }
}

TEST_F(SerialHandlerTest, XoffHoldsTheOutputUntilXon) {
  open();
  const Instructions hold = m_.timing().from_seconds(0.05);
  m_.serial().wait_for_bytes(2);
  m_.serial().send(Bytes{0x13});
  m_.serial().pause(hold);
  m_.serial().send(Bytes{0x11});
  const EntryResult r = write(text("ABCDEFGH"));
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 8);
  const auto& line = m_.serial().received();
  ASSERT_EQ(line.size(), 8u);
  Instructions longest = 0;
  // The pause shows up as the longest gap between neighbouring characters. Where it falls is left
  // open, as characters already under way when XOFF arrives still go out.
  for (size_t i = 1; i < line.size(); ++i) longest = std::max(longest, line[i].at - line[i - 1].at);
  EXPECT_GE(longest, hold);
  EXPECT_EQ(data8(0x1C), 0) << "XON freed it; the write is over";
  EXPECT_EQ(data16(data_index_write), buffer_start) << "neither was stored";
}

TEST_F(SerialHandlerTest, XoffWithoutXonEndsTheWriteAtTheTimeOut) {
  // A terminator is configured here so that its absence after the failed write means something.
  open(Bytes{0xFF, 1, 0, 1, 1, 0x0D});
  m_.os().set_timeout(4);
  m_.serial().wait_for_bytes(1);
  m_.serial().send(Bytes{0x13});
  const EntryResult r = write(text("ABCDEFGH"));
  EXPECT_EQ(r.status, timed_out);
  EXPECT_LT(r.registers.cx, 8);
  m_.idle(2 * m_.usart().character_time());
  // CX reports exactly the characters that reached the line, so a caller knows where to resume.
  EXPECT_EQ(m_.serial().received().size(), r.registers.cx) << "no terminator after a failed write";
  EXPECT_LE(r.took, 6 * m_.timing().tick);
  EXPECT_EQ(data8(0x1C), 0x01) << "the output stays held";
}

TEST_F(SerialHandlerTest, EventsEndTheWriteWithTheirCode) {
  open(Bytes{0xFF, 1, 0, 1, 1, 0x0D});
  m_.os().raise_event(L::event_system);
  EntryResult r = write(text("AB"));
  EXPECT_EQ(r.status, event_0);
  EXPECT_EQ(r.registers.cx, 0);
  EXPECT_EQ(m_.os().event_routine_calls(), 1u);
  m_.os().raise_event(L::event_system_4);
  EXPECT_EQ(write(text("AB")).status, event_4);
  EXPECT_EQ(m_.os().event_routine_calls(), 1u);
  m_.idle(m_.timing().from_seconds(0.01));
  EXPECT_TRUE(m_.serial().received().empty()) << "nothing sent, not even the terminator";
  // A write of 0 bytes sends nothing and leaves port 00h as it finds it.
  m_.cpu().write8(cpu::SegOff{L::system_data, L::shadow_block + L::shadow::port_00}, 0x11);
  m_.irq().write(ports::irq, 0x11);
  EXPECT_EQ(write({}).registers.cx, 0);
  m_.idle(m_.timing().from_seconds(0.01));
  EXPECT_TRUE(m_.serial().received().empty());
}

TEST_F(SerialHandlerTest, ReplyModeReceivesTheAnswerForTheNextRead) {
  open();
  ASSERT_EQ(sp_.control(0x80).status, ok);
  // The partner answers after both characters of the question have arrived. The reply thus falls
  // inside the write, which receives it before returning.
  m_.serial().wait_for_bytes(2);
  m_.serial().send(text("ANSWER"));
  const EntryResult w = write(text("Q?"));
  EXPECT_EQ(w.status, ok);
  EXPECT_EQ(w.registers.cx, 2);
  EXPECT_EQ(data8(0x1D), 0) << "reply mode lasts one write";
  EXPECT_EQ(data8(data_key_mode), 1) << "key mode copy restored";
  EXPECT_EQ(data8(0x06), 1) << "beep flag copy restored";
  EXPECT_TRUE(m_.peripheral().beeps().empty()) << "no beep for the reply";
  // Checked before the read below, so it shows that receiving the reply calls no pre-read routine.
  EXPECT_EQ(m_.os().preread_calls(), 0u);
  const Instructions before = m_.now();
  const ReadResult r = read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("ANSWER"));
  EXPECT_LT(m_.now() - before, m_.timing().gap_period(1)) << "handed out without a new reception";
  // A plain write afterwards does not wait for an answer.
  EXPECT_EQ(write(text("N")).status, ok);
  EXPECT_EQ(sp_.control(3).registers.cx, 0);
}

TEST_F(SerialHandlerTest, ReplyModeWaitsForASilentLineFirstAndTimesOut) {
  open();
  m_.os().set_timeout(4);
  sp_.control(0x80);
  // The question did go out, so CX is 1 although the status is a time-out. In the second half the
  // wait for silence fails first, and nothing is sent.
  const EntryResult r = write(text("Q"));
  EXPECT_EQ(r.status, timed_out) << "no answer";
  EXPECT_EQ(r.registers.cx, 1);
  // A line that never goes quiet: nothing is sent.
  sp_.control(0x80);
  for (int i = 0; i < 100; ++i) m_.serial().send(text("0123456789"));
  const size_t sent = m_.serial().received().size();
  EXPECT_EQ(write(text("Q")).status, timed_out);
  EXPECT_EQ(m_.serial().received().size(), sent);
}

TEST_F(SerialHandlerTest, ATransmitterThatStaysBusyGivesDAAndTheUsartIsProgrammedAgain) {
  open();
  m_.usart().hold_transmitter(kNever);
  PortTrace trace(m_);
  EntryResult r = write(text("AB"));
  EXPECT_EQ(r.status, tx_not_ready);
  EXPECT_EQ(r.registers.cx, 0);
  EXPECT_EQ(usart_commands(trace), (Bytes{0x37, 0x40, 0xCE, 0x37}));
  EXPECT_EQ(trace.values(ports::usart_data, true), Bytes{'A'});
  // Reads of port 11h in the wait: (3 << 1) x 26.
  size_t polls = 0;
  bool data_written = false;
  for (const PortAccess& a : trace.accesses()) {
    if (a.port == ports::usart_data && a.out) data_written = true;
    if (data_written && a.port == ports::usart_control && !a.out) ++polls;
    // Counting starts at the character written and stops at the next command, which is the start
    // of the reprogramming. That isolates the status reads of the wait itself: 6 x 26 = 156.
    if (data_written && a.port == ports::usart_control && a.out) break;
  }
  EXPECT_EQ(polls, 6u * 26u);

  // Ready again after a while: the write goes through.
  m_.usart().hold_transmitter(m_.now() + m_.timing().from_seconds(0.001));
  r = write(text("CD"));
  EXPECT_EQ(r.status, ok);
  // The A handed to the USART in the failed write never reached the partner; programming the port
  // again dropped it.
  EXPECT_EQ(m_.serial().received_bytes(), text("CD"));
}

TEST_F(SerialHandlerTest, TheTransmitterWaitOfARateCodeAbove7IsThatOf7) {
  // An open that could not program the port leaves the code in the copy.
  write_params(Bytes{0xFF, 0x20, 0, 1, 1, 0});
  EXPECT_EQ(sp_.open().status, invalid);
  m_.usart().hold_transmitter(kNever);
  const EntryResult r = write(text("A"));
  EXPECT_EQ(r.status, tx_not_ready);
  // The bound catches a wait that grows with the raw code 20h instead of stopping at that of code
  // 7.
  EXPECT_LT(r.took, m_.timing().from_seconds(0.2));
}


}  // namespace
}  // namespace kit::handheld
