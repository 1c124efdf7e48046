// The shared handler mechanics as machine code in the handheld simulator: a
// probe image includes handheld.inc and mechanics.inc and offers each
// routine as a far-callable stub.

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <string>

namespace kit::handheld {
namespace {

namespace L = layout;

// Stub offsets: each stub is "call routine / retf", 4 bytes.
enum Stub : uint16_t {
  // The order here must match the routine list in probe_source(): a near call takes 3 bytes and
  // retf 1, so the routine at index n starts at 4 * n, for example shadow_update at 7 * 4 = 28.
  event_check = 0,
  arm_timeout = 4,
  disarm_timeout = 8,
  beep_wait = 12,
  good_message_beep = 16,
  find_system_file = 20,
  store_system_routines = 24,
  shadow_update = 28,
  shadow_read = 32,
  busy_wait = 36,
  // This and the next are data offsets, passed in SI and not called. The ten stubs end at 10 * 4 =
  // 40, and the name at 40 takes four bytes, which puts the next at 44.
  syos_name = 40,   // SYSTEM_FILE_NAME
  probe_name = 44,  // "PROB", the probe's own directory name
};

std::string probe_source() {
  const std::string dir = HANDHELD_INCLUDE_DIR "/";
  std::string text = "%include \"" + dir + "handheld.inc\"\n        IMAGE_BEGIN\n";
  // Adding or moving a routine shifts the stubs after it and, when the count changes, both names,
  // so the Stub values have to change with this list.
  for (const char* routine : {"event_check", "arm_timeout", "disarm_timeout", "beep_wait", "good_message_beep",
                              "find_system_file", "store_system_routines", "shadow_update", "shadow_read",
                              "busy_wait"}) {
    text += std::string("        call ") + routine + "\n        retf\n";
  }
  text += "        SYSTEM_FILE_NAME\n        db 'PROB'\n";
  text += "%include \"" + dir + "mechanics.inc\"\n        IMAGE_END\n";
  return text;
}

// Each test gets a fresh fixture and so its own machine; events, timers and shadows set by one
// test cannot reach the next. Only the assembled image is shared.
class MechanicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the probe is assembled once per process, while installing it is repeated for each
    // new machine.
    static const std::vector<uint8_t> image = exe_load_module(cpu::assemble(probe_source()));
    segment_ = machine_.os().install_file("PROB", 'A', image);
  }

  Registers call(Stub stub, Registers in = {}) { return machine_.far_call(segment_, stub, in); }
  uint32_t sysdata(uint16_t offset) { return cpu::SegOff{L::system_data, offset}.linear(); }
  uint8_t byte(uint16_t offset) { return machine_.cpu().read8(sysdata(offset)); }
  uint16_t word(uint16_t offset) { return machine_.cpu().read16(sysdata(offset)); }
  void set_byte(uint16_t offset, uint8_t v) { machine_.cpu().write8(sysdata(offset), v); }
  void set_word(uint16_t offset, uint16_t v) { machine_.cpu().write16(sysdata(offset), v); }
  // Reads the live CPU flag, so it has to be asked before another call() changes it.
  bool carry() { return machine_.cpu().flag(cpu::Flag::carry); }

  Machine machine_;
  uint16_t segment_ = 0;
};

TEST_F(MechanicsTest, ShadowedWritesKeepPortAndShadowEqualAndRestoreIf) {
  // DL = port, AL = AND mask, AH = OR bits.
  Registers out = call(shadow_update, Registers{.ax = 0x04FF, .dx = ports::peripheral});
  EXPECT_EQ(out.al(), 0x04);
  EXPECT_EQ(machine_.peripheral().value(), 0x04);
  EXPECT_EQ(machine_.os().shadow_port_0b(), 0x04);
  // The mask FF keeps the 04 from the first call and 18 is ORed in, giving 1C; the next call's
  // mask FB drops bit 2 again, which leaves 18.
  call(shadow_update, Registers{.ax = 0x18FF, .dx = ports::peripheral});
  EXPECT_TRUE(machine_.peripheral().barcode_on());
  EXPECT_TRUE(machine_.peripheral().serial_on());
  call(shadow_update, Registers{.ax = 0x00FB, .dx = ports::peripheral});
  EXPECT_EQ(machine_.os().shadow_port_0b(), 0x18);

  // Set beforehand so that a routine returning with interrupts off would show.
  machine_.cpu().set_flag(cpu::Flag::interrupt, true);
  // A mask of 00 discards the old value, so the result is exactly the OR bits, 08.
  out = call(shadow_update, Registers{.ax = 0x0800, .dx = ports::irq});
  EXPECT_EQ(machine_.irq().enables(), 0x08);
  EXPECT_EQ(machine_.os().shadow_port_00(), 0x08);
  EXPECT_TRUE(machine_.cpu().flag(cpu::Flag::interrupt)) << "IF comes back as it was";
  EXPECT_EQ(call(shadow_read, Registers{.dx = ports::irq}).al(), 0x08);
  EXPECT_EQ(call(shadow_read, Registers{.dx = ports::peripheral}).al(), 0x18);
}

TEST_F(MechanicsTest, EventCheckReportsBit0ThenBit3ThenBit4AndClearsEach) {
  // Bits 0, 3, 4 and 5 together make 0x39. Each check takes one event off: 0x39 becomes 0x38, then
  // 0x30, then 0x20, where only the armed mark is left and the answer stays 0.
  machine_.os().raise_event(L::event_system | L::event_timeout | L::event_system_4 | L::event_timeout_armed);
  const uint8_t expected[] = {0x76, 0xC8, 0x77, 0x00, 0x00};
  const uint8_t left[] = {0x38, 0x30, 0x20, 0x20, 0x20};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(call(event_check).al(), expected[i]) << i;
    EXPECT_EQ(machine_.os().events(), left[i]) << "bit 5 is not an event";
  }
}

TEST_F(MechanicsTest, ArmStartsTheCountdownOnlyWithATimeOutSet) {
  // With no time-out set, the armed bit still goes up in the event byte, but the time-out code
  // stays off.
  call(arm_timeout);
  EXPECT_EQ(machine_.os().events(), L::event_timeout_armed);
  EXPECT_EQ(byte(L::state_block + L::state::timeout_code), L::state::timeout_off);

  machine_.os().set_timeout(3);
  call(arm_timeout);
  EXPECT_EQ(word(L::timer_block + L::timer::countdown), 3);
  EXPECT_EQ(byte(L::state_block + L::state::timeout_code), L::state::timeout_armed);
  // The system counts it down on its tick and ends it in event bit 3.
  machine_.idle(3 * machine_.timing().tick + 100);
  EXPECT_EQ(machine_.os().events(), L::event_timeout_armed | L::event_timeout);
  EXPECT_EQ(byte(L::state_block + L::state::timeout_code), L::state::timeout_off);

  // Disarming takes away only the armed bit; a time-out that has already been reported stays
  // pending for event_check.
  call(disarm_timeout);
  EXPECT_EQ(machine_.os().events(), L::event_timeout);
  EXPECT_EQ(byte(L::state_block + L::state::timeout_code), L::state::timeout_off);
}

TEST_F(MechanicsTest, BeepWaitSoundsTone1UntilItsCounterRunsOutThenSwitchesItOff) {
  // The tone counter is run down from the system's tick, so interrupts have to be on while the
  // routine waits.
  machine_.cpu().set_flag(cpu::Flag::interrupt, true);
  const Instructions start = machine_.now();
  call(beep_wait);
  ASSERT_EQ(machine_.peripheral().beeps().size(), 1u);
  const Beep beep = machine_.peripheral().beeps()[0];
  EXPECT_EQ(beep.tone, 1u);
  const Instructions tone_count = machine_.timing().tick * machine_.timing().ticks_per_tone_count;
  // Set to 3, sounding from the first count down until the counter is 0.
  EXPECT_GE(beep.end - beep.start, 2 * tone_count);
  EXPECT_LT(beep.end - beep.start, 2 * tone_count + 100);
  EXPECT_LT(beep.start - start, tone_count + 100);
  EXPECT_EQ(machine_.peripheral().tone(), 0u);
  EXPECT_EQ(machine_.os().shadow_port_0b() & 3, 0);

  // A tone 2 already longer than two counts: back at once, nothing changed.
  set_word(L::timer_block + L::timer::tone_2, 5);
  const Instructions before = machine_.now();
  call(beep_wait);
  EXPECT_LT(machine_.now() - before, 100u);
  EXPECT_EQ(machine_.os().tone_ticks(2), 5);
  // A running tone 2 of one count is stretched to three.
  set_word(L::timer_block + L::timer::tone_2, 1);
  call(beep_wait);
  EXPECT_EQ(machine_.peripheral().beeps().back().tone, 2u);
  EXPECT_EQ(machine_.os().tone_ticks(2), 0);
}

TEST_F(MechanicsTest, GoodMessageBeepSetsThreeCountsOnATickAndLeavesThemToTheSystem) {
  const Instructions tick = machine_.timing().tick;
  const Instructions tone_count = tick * machine_.timing().ticks_per_tone_count;
  machine_.cpu().set_flag(cpu::Flag::interrupt, true);
  machine_.idle(1234);  // somewhere between two ticks
  const Instructions start = machine_.now();
  call(good_message_beep);
  // It waited for the tick; the beep wait found a tone above 2 and came back.
  EXPECT_GE(machine_.now(), tick);
  EXPECT_LT(machine_.now() - start, tick);
  EXPECT_EQ(machine_.os().tone_ticks(1), 3);
  machine_.idle(5 * tone_count);
  ASSERT_EQ(machine_.peripheral().beeps().size(), 1u);
  const Beep beep = machine_.peripheral().beeps()[0];
  EXPECT_EQ(beep.tone, 1u);
  EXPECT_EQ(beep.end - beep.start, 3 * tone_count) << "the system switches it off a count after 0";

  set_word(L::timer_block + L::timer::tone_1, 3);
  const Instructions before = machine_.now();
  call(good_message_beep);
  EXPECT_LT(machine_.now() - before, 100u);
  EXPECT_EQ(machine_.os().tone_ticks(1), 3);

  // A tone 2 of one count still running: the beep wait stretches it and
  // waits, with interrupts on, until tone 1 has run out and dropped it.
  machine_.idle(5 * tone_count);
  set_word(L::timer_block + L::timer::tone_2, 1);
  const unsigned counted = machine_.os().tone_countdowns(1);
  call(good_message_beep);
  EXPECT_EQ(machine_.os().tone_countdowns(1) - counted, 3u);
  EXPECT_EQ(machine_.os().tone_ticks(2), 0);
  EXPECT_TRUE(machine_.cpu().flag(cpu::Flag::interrupt));
}

TEST_F(MechanicsTest, FindsSyosAnywhereInTheDirectorySegment) {
  const uint16_t syos = machine_.os().syos_segment();
  call(find_system_file, Registers{.si = syos_name});
  EXPECT_FALSE(carry());
  EXPECT_EQ(machine_.cpu().get(cpu::Reg::ax), syos);
  // The name compared is the one at CS:SI.
  call(find_system_file, Registers{.si = probe_name});
  EXPECT_FALSE(carry());
  EXPECT_EQ(machine_.cpu().get(cpu::Reg::ax), segment_);

  // DS:DI is where the two far pointers go, offset word first: SYOS:0008, then SYOS:0000, eight
  // bytes in all.
  Registers in{.si = syos_name, .di = 0x20, .ds = 0x3000};
  call(store_system_routines, in);
  EXPECT_FALSE(carry());
  const auto ptrs = machine_.cpu().read_bytes(cpu::SegOff{0x3000, 0x20}, 8);
  EXPECT_EQ(ptrs, (std::vector<uint8_t>{8, 0, uint8_t(syos), uint8_t(syos >> 8), 0, 0, uint8_t(syos), uint8_t(syos >> 8)}))
      << "event routine, then pre-read routine";

  machine_.os().remove_file("SYOS");
  // The marked BX, CX and DX show that a failed search hands them back unchanged, with carry set
  // and 67h in AL.
  const Registers out = call(find_system_file, Registers{.bx = 0x1111, .cx = 0x2222, .dx = 0x3333, .si = syos_name});
  EXPECT_TRUE(carry());
  EXPECT_EQ(out.al(), 0x67);
  EXPECT_EQ(out.bx, 0x1111);
  EXPECT_EQ(out.cx, 0x2222);
  EXPECT_EQ(out.dx, 0x3333);
  // The fill pattern shows that nothing is stored, not even in part, when the system file is not
  // found.
  machine_.cpu().write_bytes(cpu::SegOff{0x3000, 0x20}, std::vector<uint8_t>(8, 0xEE));
  EXPECT_EQ(call(store_system_routines, in).al(), 0x67);
  EXPECT_EQ(machine_.cpu().read_bytes(cpu::SegOff{0x3000, 0x20}, 8), std::vector<uint8_t>(8, 0xEE));

  // The very last entry of the 64 KB segment counts as well.
  const uint8_t entry[16] = {'S', 'Y', 'O', 'S', 'A', 1, 0, 0x34, 0x12};
  machine_.cpu().write_bytes(cpu::SegOff{L::directory, 0xFFF0}, entry);
  call(find_system_file, Registers{.si = syos_name});
  EXPECT_FALSE(carry());
  EXPECT_EQ(machine_.cpu().get(cpu::Reg::ax), 0x1234);
}

TEST_F(MechanicsTest, BusyWaitTakesThreeInstructionsAPass) {
  // One pass takes at least 3 * 1 + 3 = 6 instructions and 7200 take at least 21603. The upper
  // bound allows four more for each tick that falls in the wait, plus one tick for the part left
  // over by the division.
  for (uint16_t passes : {1, 7200}) {
    const Instructions before = machine_.now();
    call(busy_wait, Registers{.cx = passes});
    // Three per pass, plus call, ret, retf and the interrupted ticks.
    const Instructions took = machine_.now() - before;
    EXPECT_GE(took, 3u * passes + 3);
    EXPECT_LE(took, 3u * passes + 3 + 4 * (took / machine_.timing().tick + 1));
  }
}

}  // namespace
}  // namespace kit::handheld

namespace kit::handheld {
namespace {

// A handler image built with HANDLER_HEADER: each entry returns its number
// as the status; entry 0 also writes a result into the frame.
TEST(HandlerHeader, PutsTheEntriesAtTheirOffsetsAndCallsGoThroughTheFrame) {
  std::string source = "%include \"" HANDHELD_INCLUDE_DIR "/handheld.inc\"\n        IMAGE_BEGIN\n";
  source += "        HANDLER_HEADER 'SP', e0, e1, e2, e3, e4, e5, e6, e7, e8, e9\n        NOTICE\n";
  source += "        ASSERT_OFFSET 4Ah\n        SYSTEM_FILE_NAME\n";
  // The 77h in AH is there to be dropped: only AL counts as the status, and the caller's AH comes
  // back from the frame.
  source += "e0:     mov word [bp+frame.cx], 1234h\n        mov ax, 77F0h\n        retf\n";
  for (int i = 1; i <= 9; ++i) {
    const std::string n = std::to_string(i);
    source += "e" + n + ": mov al, " + n + "\n retf\n";
  }
  source += "        IMAGE_END\n";
  const std::vector<uint8_t> code = exe_load_module(cpu::assemble(source));

  EXPECT_EQ(code[0] | code[1] << 8, code.size()) << "word 0 is the true length";
  EXPECT_EQ(std::string(code.begin() + 2, code.begin() + 4), "SP");
  EXPECT_EQ(code[4] | code[5] << 8, 0x0100);
  // The first entry is a two-byte short jump padded with a nop at 8, the others are three-byte
  // near jumps. Entry n therefore sits at 6 + 3 * n, for example entry 5 at 15h.
  EXPECT_EQ(code[6], 0xEB);
  EXPECT_EQ(code[8], 0x90);
  for (unsigned offset = 9; offset < 0x24; offset += 3) EXPECT_EQ(code[offset], 0xE9) << offset;
  EXPECT_EQ(std::string(code.begin() + 0x4A, code.begin() + 0x4E), "SYOS");

  Machine m;
  const uint16_t segment = m.os().install_file("HNSP", 'H', code);
  const uint16_t entries[] = {0x06, 0x09, 0x0C, 0x0F, 0x12, 0x15, 0x18, 0x1B, 0x1E, 0x21};
  // Entry 0 is left out because it also changes the frame; it is checked on its own below.
  for (unsigned i = 1; i < std::size(entries); ++i) {
    EXPECT_EQ(m.call_entry(segment, entries[i], Registers{.ax = 0x0101}).status, i);
  }
  // Each register holds a different value, so one that is swapped or lost on the way through the
  // frame shows up in the comparison.
  const Registers in{.ax = 0x0201, .bx = 2, .cx = 3, .dx = 4, .si = 5, .di = 6, .ds = 7, .es = 8};
  const EntryResult r = m.call_entry(segment, entries[0], in);
  EXPECT_EQ(r.status, 0xF0);
  Registers expected = in;
  expected.ax = 0x02F0;  // AH from the frame, AL the status
  expected.cx = 0x1234;  // written into the frame
  EXPECT_EQ(r.registers, expected);
}

}  // namespace
}  // namespace kit::handheld
