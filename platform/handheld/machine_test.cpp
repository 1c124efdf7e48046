// The simulated handheld with real machine code: interrupt delivery, the
// serial line, the system services; and the device models' timing.

#include "platform/handheld/machine.h"

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <optional>

namespace kit::handheld {
namespace {

constexpr uint16_t code_segment = 0x3001;  // off the 1000h grid on purpose

// Assembles the source, loads it at offset 0 of code_segment and calls it as a far routine, so a
// program must end in RETF to hand its registers back. Code and data share that segment: a program
// reaches its labels through a CS prefix or after copying CS to DS or ES.
Registers run(Machine& m, const std::string& source, Registers in = {}) {
  m.cpu().load(code_segment, cpu::assemble(source));
  return m.far_call(code_segment, 0, in);
}

// The three delay loops differ only in IF and the enable bits at port 00h, and BX, SI and DI take
// the routine's count after each. The routine is hooked by hand at vector 51h and writes 0FDh to
// port 01h: the zero bit withdraws request 1, which would otherwise still be pending at IRET.
TEST(Machine, HardwareInterruptsWaitForIfAndTheEnableBit) {
  Machine m;
  // The timer raises request bit 1 every 16 counts; its routine counts.
  const Registers r = run(m, R"(
        cli
        xor ax, ax
        mov es, ax
        mov word [es:51h*4], isr
        mov [es:51h*4+2], cs
        mov ax, 0FFF0h
        out 04h, ax
        mov al, 1
        out 06h, al
        mov al, 03h             ; tick and timer enabled, IF clear
        out 00h, al
        mov cx, 1000
l1:     loop l1
        sti                     ; the one instruction after STI is never interrupted
        cli
        mov bx, [cs:count]
        mov al, 01h             ; IF set, timer request not enabled
        out 00h, al
        sti
        mov cx, 1000
l2:     loop l2
        mov si, [cs:count]
        mov al, 03h             ; both
        out 00h, al
        mov cx, 1000
l3:     loop l3
        cli
        mov di, [cs:count]
        xor al, al
        out 06h, al
        retf
isr:    inc word [cs:count]
        mov al, 0FDh
        out 01h, al
        iret
count:  dw 0
)");
  // STI is followed directly by CLI, so the request pending since the first loop finds no gap to
  // get in before BX is loaded.
  EXPECT_EQ(r.bx, 0) << "IF clear";
  EXPECT_EQ(r.si, 0) << "enable bit clear";
  // The waiting request at once, then one per 128 instructions of 1000.
  EXPECT_GE(r.di, 8);
  // 1000 / 128 = 7.8 gives seven or eight periods, plus the request held over from the earlier
  // loops. However many periods passed there, the request is a single bit and counts once.
  EXPECT_LE(r.di, 9);
}

// HLT with interrupts on waits for the next interrupt, the clock tick here,
// and the program goes on after it; with interrupts off nothing wakes it.
TEST(Machine, HltWaitsForTheNextInterrupt) {
  Machine m;
  const Instructions start = m.now();
  run(m, "sti\nhlt\nretf");
  EXPECT_EQ(m.clock().ticks(), 1u);
  EXPECT_GE(m.now() - start, m.timing().tick) << "time went on to the tick";
  EXPECT_LT(m.now() - start, m.timing().tick + 100) << "and the tick's routine";
  try {
    run(m, "cli\nhlt\nretf");
    ADD_FAILURE() << "a HLT with interrupts off came back";
  } catch (const SimulationError& e) {
    // CLI is at offset 0 and HLT at 1, one byte each, so the address in the message is the one
    // after the HLT.
    EXPECT_NE(std::string(e.what()).find("halted at 3001:0002"), std::string::npos) << e.what();
  }
}

TEST(Machine, SerialLineCarriesCharactersBothWays) {
  Machine m;
  // The partner keeps its three characters until two have reached it. The program does not read
  // the receiver while it sends, so characters arriving earlier would overrun one another.
  m.serial().wait_for_bytes(2);
  m.serial().send({'a', 'b', 'c'});
  const Registers r = run(m, R"(
        mov al, 04h             ; serial port on
        out 0Bh, al
        mov al, 1
        out 0Ah, al
        mov al, 40h
        out 11h, al
        mov al, 0CEh
        out 11h, al
        mov al, 37h
        out 11h, al
        mov si, text
        mov cx, 2
send:   in al, 11h
        test al, 1
        jz send
        cs lodsb
        out 10h, al
        loop send
        mov di, buffer
        mov cx, 3
recv:   in al, 11h
        test al, 2
        jz recv
        in al, 10h
        mov [cs:di], al
        inc di
        loop recv
        mov ax, [cs:buffer]
        mov bl, [cs:buffer+2]
        retf
text:   db 'HI'
buffer: times 3 db 0
)");
  EXPECT_EQ(m.serial().received_bytes(), (std::vector<uint8_t>{'H', 'I'}));
  EXPECT_EQ(r.ax, 'a' | 'b' << 8);
  EXPECT_EQ(r.bx & 0xFF, 'c');
  // 8 data bits, 2 stop bits at 19200 baud; the second character waited in
  // the transmit buffer for the first.
  const Instructions character = m.usart().character_time();
  EXPECT_EQ(character, m.timing().serial_bits(1, 11));
  const auto& sent = m.serial().received();
  EXPECT_GE(sent[1].at - sent[0].at, character);
  // The partner's characters can start only after the second one from the handheld is complete, so
  // the program cannot finish sooner than three character times later.
  EXPECT_GE(m.now(), sent[1].at + 3 * character);
}

TEST(Machine, UsartReportsOverrunFramingAndItsReset) {
  Machine m;
  m.peripheral().write(ports::peripheral, ports::periph_serial_on);
  for (uint8_t v : {0x40, 0xCE, 0x37}) m.usart().write(ports::usart_control, v);
  m.serial().send({'1', '2'});
  m.serial().send_char('3', ports::usart_framing_error);
  // Three characters arrive in this time and none is read, so '1' and '2' are lost and the data
  // register holds the last arrival.
  m.idle(4 * m.usart().character_time());
  EXPECT_EQ(m.usart().status() & ports::usart_errors, ports::usart_overrun | ports::usart_framing_error);
  EXPECT_EQ(m.usart().read(ports::usart_data), '3');
  EXPECT_TRUE(m.irq().requests() & ports::irq_serial);
  // A second 37h, without the two bytes that preceded it at set-up, acts as a command of its own
  // and clears the error flags.
  m.usart().write(ports::usart_control, 0x37);
  EXPECT_EQ(m.usart().status() & ports::usart_errors, 0);

  // A partner at another rate than the handheld's gives framing errors.
  m.serial().set_rate_code(2);
  m.serial().send({'x'});
  m.idle(3 * m.usart().character_time());
  EXPECT_TRUE(m.usart().status() & ports::usart_framing_error);
  m.usart().read(ports::usart_data);
  // Without power the line is dead.
  m.usart().write(ports::usart_control, 0x37);
  m.peripheral().write(ports::peripheral, 0);
  m.serial().set_rate_code(0);
  m.serial().send({'y'});
  m.idle(3 * m.timing().serial_bits(1, 11));
  // Power is back before the status is read, so a clear flag means that 'y' was lost and not just
  // held back.
  m.peripheral().write(ports::peripheral, ports::periph_serial_on);
  EXPECT_FALSE(m.usart().status() & ports::usart_rx_ready);
}

TEST(Machine, TimerPeriodsInCountAndGapMode) {
  Machine m;
  Timer& t = m.timer();
  const Instructions count = m.timing().timer_count;
  auto gap_raised = [&] { return (m.irq().requests() & ports::irq_gap) != 0; };
  // A 0 bit written to the clear port drops that request and 1 bits leave the others alone, hence
  // the complement.
  auto clear = [&] { m.irq().write(ports::irq_clear, static_cast<uint8_t>(~ports::irq_gap)); };

  // Bit time of rate code 1: 4 counts, then again every 4 counts.
  t.write(ports::timer_count, 0xFC);
  t.write(ports::timer_count + 1, 0xFF);
  t.write(ports::timer_control, 0xFD);
  m.idle(4 * count - 1);
  EXPECT_FALSE(gap_raised());
  // A write to the latch port captures the count for reading. Three whole counts have passed, so
  // FFFCh has become FFFFh.
  t.write(ports::timer_latch, 0);
  EXPECT_EQ(t.read(ports::timer_count), 0xFF);
  m.idle(1);
  EXPECT_TRUE(gap_raised());
  clear();
  m.idle(count);
  t.write(ports::timer_latch, 0);
  // FDh, not 01h: at the overflow the timer reloads FFFCh, and one count has passed since.
  EXPECT_EQ(t.read(ports::timer_count), 0xFD);
  m.idle(3 * count);
  EXPECT_TRUE(gap_raised());

  // Counting up to 8000h raises it as well (the half-bit wait).
  t.write(ports::timer_control, 0);
  clear();
  t.write(ports::timer_count, 0xFE);
  t.write(ports::timer_count + 1, 0x7F);
  t.write(ports::timer_control, 0xFD);
  // 7FFEh needs two counts to reach 8000h and is far from the overflow, so this request can have
  // no other source.
  m.idle(2 * count);
  EXPECT_TRUE(gap_raised());

  // Gap mode: 32 bit times of the serial rate; a restart pushes it back.
  t.write(ports::timer_control, 0);
  clear();
  m.rate().write(ports::rate, 1);
  const Instructions gap = m.timing().gap_period(1);
  t.write(ports::timer_control, 0x37);
  m.idle(gap / 2);
  t.write(ports::timer_restart, 0x37);
  // Half a gap had gone by before the restart, so without it the request would have come within
  // this span.
  m.idle(gap - 1);
  EXPECT_FALSE(gap_raised());
  m.idle(1);
  EXPECT_TRUE(gap_raised());
  t.write(ports::timer_control, 0);
}

// Each result is stored before the next INT 1Ah can change the registers. The padding puts r_owner
// at 0F0h and record at 100h, offsets the checks below rely on, so the code must stay below 0F0h
// and these labels must not move without the checks.
TEST(Machine, SystemServicesFromMachineCode) {
  Machine m;
  run(m, R"(
        push cs
        pop ds
        mov ah, 0Bh             ; allocate 12h paragraphs for port 1
        mov al, 1
        mov bx, 12h
        int 1Ah
        mov [r_alloc], ax
        mov [r_seg], cx
        mov ax, 0040h           ; port 1's entry: word +5
        mov es, ax
        mov ax, [es:0070h + 12 + 5]
        mov [r_owner], ax
        mov ah, 0Bh             ; one for nobody
        mov al, 0
        mov bx, 1
        int 1Ah
        mov [r_seg2], cx
        mov ah, 0Ch
        mov cx, [r_seg]
        int 1Ah
        mov [r_free], al
        mov ah, 0Ch             ; the same block again
        int 1Ah
        mov [r_free2], al
        push cs
        pop es
        mov bx, name
        mov dx, record
        mov ah, 16h
        int 1Ah
        mov [r_find], al
        mov ah, 17h
        int 1Ah
        mov [r_next], al
        mov ah, 99h
        int 1Ah
        mov [r_bad], al
        retf
        times 0F0h-($-$$) db 0
r_owner: dw 0
        times 100h-($-$$) db 0
record: times 14 db 0
name:   db 'sy?s', 0
r_alloc: dw 0
r_seg:  dw 0
r_seg2: dw 0
r_free: db 0
r_free2: db 0
r_find: db 0
r_next: db 0
r_bad:  db 0
)");
  // The search record holds the name from byte 2, the file type at 7 and the segment at 8, low
  // byte first. The pattern sy?s finds SYOS, so letter case does not matter and the question mark
  // stands for one character.
  const auto record = m.cpu().read_bytes(cpu::SegOff{code_segment, 0x100}, 14);
  EXPECT_EQ(std::string(record.begin() + 2, record.begin() + 6), "SYOS");
  EXPECT_EQ(record[7], 'A');
  EXPECT_EQ(record[8] | record[9] << 8, m.os().syos_segment());
  const auto& calls = m.os().service_calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_EQ(calls[1].result, 0);
  EXPECT_EQ(calls[2].result, 0);
  EXPECT_EQ(calls[3].result, system_error::bad_block);
  EXPECT_EQ(calls[4].result, 0);
  EXPECT_EQ(calls[5].result, system_error::no_file);
  EXPECT_EQ(calls[6].result, system_error::unknown_service);
  const auto blocks = m.os().blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].owner, 0);
  // The program read this word before the free, at 0070h + 12 + 5 = 0081h: table start, one entry
  // of 12 bytes, then the owner word. The first allocation starts at the bottom of the heap.
  EXPECT_EQ(m.cpu().read16(cpu::SegOff{code_segment, 0xF0}), layout::heap)
      << "the port's entry records the block allocated for it";
  EXPECT_EQ(m.os().port_entry_word(1, layout::port_entry::owner_segment), 0) << "and forgets it when it is freed";
}

TEST(Machine, BarcodeScannerDrivesTheLineAndItsFallsRaiseRequestBit2) {
  Machine m;
  const Instructions bit = m.timing().barcode_bit(3);
  m.scanner().scan({0x41}, bit);
  m.idle(bit / 2);
  EXPECT_FALSE(m.peripheral().barcode_line()) << "start bit";
  EXPECT_FALSE(m.irq().requests() & ports::irq_barcode) << "the port is off";
  unsigned value = 0;
  for (unsigned b = 0; b < 8; ++b) {
    m.idle(bit);
    value |= unsigned{m.peripheral().barcode_line()} << b;
  }
  EXPECT_EQ(value, 0x41u);
  m.idle(bit);
  EXPECT_TRUE(m.peripheral().barcode_line()) << "stop bit";

  m.peripheral().write(ports::peripheral, ports::periph_barcode_on);
  // All data bits are 1 here, so a low line nine bits later can only be the stop bit, which the
  // third field forces to 0.
  m.scanner().scan_char(ScanChar{0xFF, 1, true}, ScanTiming{bit});
  m.idle(bit / 2);
  EXPECT_TRUE(m.irq().requests() & ports::irq_barcode);
  m.idle(9 * bit);
  EXPECT_FALSE(m.peripheral().barcode_line()) << "a stop bit at 0";
  m.idle(bit);
  EXPECT_TRUE(m.peripheral().barcode_line());
  EXPECT_TRUE(m.scanner().idle());
}

TEST(Machine, BarcodeScannerRunsOnItsOwnClockWithJitteredEdges) {
  Machine m;
  // The edges of 0x55 (start 0, then 1 0 1 0 ...) of a reader 10 % slow:
  // every 110 instructions instead of 100.
  const Instructions start = m.now();
  m.scanner().scan({0x55}, ScanTiming{100, 0.10});
  // Takes times counted from the start of the scan and idles for what is left, so the calls must
  // come in ascending order.
  auto level_at = [&](Instructions t) {
    m.idle(start + t - m.now());
    return m.peripheral().barcode_line();
  };
  // The looks bracket the edges due at 110 and 220; on an exact clock the line would already be 1
  // at 105 and back at 0 at 215.
  EXPECT_FALSE(level_at(105)) << "still the start bit";
  EXPECT_TRUE(level_at(115));
  EXPECT_TRUE(level_at(215));
  EXPECT_FALSE(level_at(225));
  EXPECT_TRUE(level_at(995)) << "stop bit";
  m.idle(200);
  ASSERT_TRUE(m.scanner().idle());

  // With jitter every edge stays within it of its place, and the places
  // differ from one character to the next.
  std::vector<Instructions> falls;
  bool before = true;
  m.scanner().seed(7);
  const Instructions t0 = m.now();
  m.scanner().scan({0x55, 0x55}, ScanTiming{100, 0, 0.2});
  for (Instructions t = 0; t < 2100; ++t) {
    m.idle(1);
    const bool now = m.peripheral().barcode_line();
    if (before && !now) falls.push_back(m.now() - t0);
    before = now;
  }
  // A 55h falls five times: into the start bit and into each of its four 0 data bits.
  ASSERT_EQ(falls.size(), 10u);
  for (size_t i = 0; i < falls.size(); ++i) {
    // Falls are 200 apart within a character and characters 1000 apart: i = 7 belongs at 1000 + 2
    // * 200 = 1400. The margin of 21 is the jitter, 0.2 * 100, plus one.
    const Instructions place = (i / 5) * 1000 + (i % 5) * 200;
    EXPECT_LE(falls[i], place + 21) << i;
    EXPECT_GE(falls[i] + 21, place) << i;
  }
  EXPECT_NE(falls[6] - falls[5], falls[1] - falls[0]);
  ASSERT_TRUE(m.scanner().idle());

  // A start bit back at 1 after 0.3 of a bit.
  const Instructions t1 = m.now();
  // The line is low until 30, high until 100 and low again for the data bits; the looks at 20, 40
  // and 150 fall one in each span.
  m.scanner().scan_char(ScanChar{0x00, 0.3}, ScanTiming{100});
  m.idle(t1 + 20 - m.now());
  EXPECT_FALSE(m.peripheral().barcode_line());
  m.idle(t1 + 40 - m.now());
  EXPECT_TRUE(m.peripheral().barcode_line());
  m.idle(t1 + 150 - m.now());
  EXPECT_FALSE(m.peripheral().barcode_line()) << "data bit 0";
}

// Power on the port is not enough for a scanner told to wait: the bar-code bit of the interrupt
// enable port must stay set for listen_settle instructions.
TEST(Machine, BarcodeScannerStartsOnceTheEdgeInterruptStaysOn) {
  Machine m;
  m.peripheral().write(ports::peripheral, ports::periph_barcode_on);
  m.scanner().wait_until_listening();
  m.scanner().scan({0x00}, ScanTiming{100});
  m.idle(500);
  EXPECT_TRUE(m.peripheral().barcode_line()) << "not listening yet";
  // Let in and taken back at once, as a quiet wait that finds an edge does.
  m.irq().write(ports::irq, ports::irq_barcode);
  // Stops 10 short of the settling time. The 500 idled after the bit is taken back would cover the
  // rest if the wait went on counting.
  m.idle(BarcodeScanner::listen_settle - 10);
  m.irq().write(ports::irq, 0);
  m.idle(500);
  EXPECT_TRUE(m.peripheral().barcode_line());
  m.irq().write(ports::irq, ports::irq_barcode);
  m.irq().write(ports::irq, ports::irq_barcode | ports::irq_tick);  // still on
  m.idle(BarcodeScanner::listen_settle + 10);
  EXPECT_FALSE(m.peripheral().barcode_line()) << "the start bit";
}

// A latch-and-read loop as tight as the bar-code receiver's sees every count
// of the timer, in order, at the fastest and the slowest bit time.
TEST(Machine, ALatchLoopSeesEveryTimerCount) {
  for (uint16_t bit_time : {0xFFFC, 0xFF00}) {
    SCOPED_TRACE(bit_time);
    Machine m;
    // A pass of the loop is four instructions and a timer count is 8, so a value is normally read
    // twice. Both bit times are even, so INC AX sets bit 0 of the control byte, as the timer's
    // other starts in these tests do.
    run(m, R"(
        push cs
        pop es
        mov di, seen
        mov ax, )" + std::to_string(bit_time) + R"(
        out 04h, ax
        inc ax
        out 06h, al
        mov cx, 600
again:  out 07h, al
        in al, 04h
        stosb
        loop again
        retf
        times 20h-($-$$) db 0
seen:
)");
    const auto seen = m.cpu().read_bytes(cpu::SegOff{code_segment, 0x20}, 600);
    ASSERT_EQ(seen[0], bit_time & 0xFF);
    unsigned steps = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i] == seen[i - 1]) continue;
      // After FFh the low byte goes back to that of the reload value: FCh for the period of 4
      // counts, 00h for the one of 256.
      const uint8_t next = seen[i - 1] == 0xFF ? static_cast<uint8_t>(bit_time) : seen[i - 1] + 1;
      ASSERT_EQ(seen[i], next) << "after " << i << " reads";
      ++steps;
    }
    // 600 passes of 4 instructions are 2400, about 300 counts of 8; the floor keeps a timer that
    // stands still from passing.
    EXPECT_GT(steps, 250u);
  }
}

TEST(Machine, ACallThatNeverReturnsIsAClearError) {
  Machine m;
  m.cpu().load(code_segment, cpu::assemble("jmp $"));
  EXPECT_THROW(m.far_call(code_segment, 0, {}, 10'000), SimulationError);
}

}  // namespace
}  // namespace kit::handheld

namespace kit::handheld {
namespace {

TEST(Machine, KeyboardScriptPressesAndReleasesAtTheChosenTimes) {
  Machine m;
  // The script is queued first and runs as time passes: the press is due at the absolute time
  // 10,000, the release 3,000 after it.
  m.keyboard().wait_until(10'000);
  m.keyboard().press(0x05);
  m.keyboard().pause(3'000);
  m.keyboard().release();
  auto state = [&] { return m.cpu().read8(cpu::SegOff{layout::system_data, layout::keyboard_block + layout::keyboard::state}); };
  auto code = [&] { return m.cpu().read8(cpu::SegOff{layout::system_data, layout::keyboard_block + layout::keyboard::code}); };
  m.idle(9'999);
  EXPECT_EQ(state(), 0);
  m.idle(1);
  EXPECT_EQ(state(), layout::keyboard::pressed);
  EXPECT_EQ(code(), 0x05);
  m.idle(3'000);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(code(), layout::keyboard::no_key);
  EXPECT_TRUE(m.keyboard().idle());
}

TEST(Machine, PortTraceShowsEveryByteCycleWithItsTime) {
  Machine m;
  // Held in an optional so that the test can end the trace midway and run the program again
  // without it.
  std::optional<PortTrace> trace;
  trace.emplace(m);
  m.cpu().load(code_segment, cpu::assemble(R"(
        mov al, 04h
        out 0Bh, al
        mov ax, 0FFFCh
        out 04h, ax
        in al, 11h
        retf
)"));
  const Instructions start = m.now();
  m.far_call(code_segment, 0, {});
  const std::vector<PortAccess>& a = trace->accesses();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], (PortAccess{start + 2, 0x0B, 0x04, true}));
  // A word OUT becomes two byte cycles at the same time, the low byte at the port and the high
  // byte at the next one.
  EXPECT_EQ(a[1], (PortAccess{start + 4, 0x04, 0xFC, true}));
  EXPECT_EQ(a[2], (PortAccess{start + 4, 0x05, 0xFF, true}));
  EXPECT_EQ(a[3].port, 0x11);
  EXPECT_FALSE(a[3].out);
  EXPECT_EQ(a[3].value, m.usart().status());
  trace.reset();
  m.far_call(code_segment, 0, {});  // nobody watches now
}

TEST(Machine, HeldTransmitterKeepsItsCharacterUntilReleased) {
  Machine m;
  m.peripheral().write(ports::peripheral, ports::periph_serial_on);
  for (uint8_t v : {0x40, 0xCE, 0x37}) m.usart().write(ports::usart_control, v);
  m.usart().hold_transmitter(kNever);
  m.usart().write(ports::usart_data, 'a');
  m.idle(10 * m.usart().character_time());
  EXPECT_FALSE(m.usart().status() & ports::usart_tx_ready);
  EXPECT_TRUE(m.serial().received().empty());
  // A reset empties the buffer; a hold that ends lets the next one go.
  for (uint8_t v : {0x40, 0xCE, 0x37}) m.usart().write(ports::usart_control, v);
  EXPECT_TRUE(m.usart().status() & ports::usart_tx_ready);
  const Instructions release = m.now() + 1000;
  m.usart().hold_transmitter(release);
  m.usart().write(ports::usart_data, 'b');
  m.idle(2000 + m.usart().character_time());
  ASSERT_EQ(m.serial().received().size(), 1u);
  EXPECT_EQ(m.serial().received()[0].byte, 'b');
  // The character starts at the release, not at the write 1000 earlier, and arrives one character
  // time on.
  EXPECT_EQ(m.serial().received()[0].at, release + m.usart().character_time());

  // A partner can force an overrun on one character.
  m.serial().send_char('c', ports::usart_overrun);
  m.idle(2 * m.usart().character_time());
  EXPECT_EQ(m.usart().status() & ports::usart_errors, ports::usart_overrun);
}

}  // namespace
}  // namespace kit::handheld
