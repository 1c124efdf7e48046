/*
 * Runs short pieces of 8088 code on an emulated Cpu and checks registers, memory, flags, ports and
 * counters afterwards. Most tests assemble NASM text, place it with start(), install the handlers
 * or vectors they need, call run() with an instruction budget and look first at the StopReason.
 * Memory, general registers, flags and the instruction count live in the Cpu and carry over
 * between runs, so a test that calls start() twice on one Cpu builds on what the first run left.
 * Expected IP values and counts come from the encoded lengths and the order of the assembled
 * instructions, so changing a source text means working them out again.
 */
#include "platform/cpu/cpu.h"

#include "platform/cpu/test_assembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kit::cpu {
namespace {

// Linear 10000h, which keeps the code clear of the interrupt vectors at linear 0 and of the stack
// segment at 20000h.
constexpr uint16_t code_seg = 0x1000;

// A CPU with `source` loaded at code_seg:0, CS:IP there and a stack at 2000:0.
void start(Cpu& cpu, const std::string& source, uint16_t seg = code_seg) {
  // Only CS, IP, SS and SP are set here. AX, the flags, DS and the instruction count keep their
  // values, and bytes of a longer earlier program stay in memory behind the new one.
  cpu.load(seg, assemble(source));
  cpu.set(Reg::cs, seg);
  cpu.set(Reg::ip, 0);
  cpu.set(Reg::ss, 0x2000);
  // The first push wraps SP from 0 to FFFEh, so the stack grows down from the top of the 64 KiB
  // segment.
  cpu.set(Reg::sp, 0);
}

TEST(Cpu, RegistersAndMemory) {
  Cpu cpu;
  const Reg regs[] = {Reg::ax, Reg::bx, Reg::cx, Reg::dx, Reg::si, Reg::di, Reg::bp,
                      Reg::sp, Reg::ip, Reg::cs, Reg::ds, Reg::es, Reg::ss};
  uint16_t value = 0x1111;
  // The values run from 1111h for AX to DDDDh for SS, so no two registers are given the same one
  // and the 16-bit sum does not overflow.
  for (Reg r : regs) {
    cpu.set(r, value);
    EXPECT_EQ(cpu.get(r), value);
    value = static_cast<uint16_t>(value + 0x1111);
  }
  cpu.set(Reg::dx, 0xABCD);
  EXPECT_EQ(cpu.get(Reg8::dh), 0xAB);
  EXPECT_EQ(cpu.get(Reg8::dl), 0xCD);
  cpu.set(Reg8::ah, 0x4C);
  cpu.set(Reg8::al, 0x02);
  EXPECT_EQ(cpu.get(Reg::ax), 0x4C02);
  cpu.set_flag(Flag::carry | Flag::interrupt, true);
  EXPECT_TRUE(cpu.flag(Flag::carry));
  EXPECT_TRUE(cpu.flag(Flag::interrupt));
  cpu.set_flag(Flag::carry, false);
  EXPECT_FALSE(cpu.flag(Flag::carry));

  // 1234:0010 is linear 12340h + 10h = 12350h, the same byte as 1235:0000. The low byte EFh is
  // stored first.
  cpu.write16(SegOff{0x1234, 0x0010}, 0xBEEF);
  EXPECT_EQ(cpu.read8(0x12350), 0xEF);
  EXPECT_EQ(cpu.read16(SegOff{0x1235, 0}), 0xBEEF);
  cpu.write8(Cpu::memory_size - 1, 0x5A);
  EXPECT_EQ(cpu.read_bytes(Cpu::memory_size - 1, 1), std::vector<uint8_t>{0x5A});
  // Accesses made through the Cpu interface do not wrap: the second byte of this word lies past
  // the end, and FFFF:0010 below is linear 100000h. Executed code does wrap, as the FFFF:0020 case
  // in ExecutesAsThe8088Does shows.
  EXPECT_THROW(cpu.read16(Cpu::memory_size - 1), CpuFault);
  EXPECT_THROW(cpu.write8(SegOff{0xFFFF, 0x0010}, 1), CpuFault);
}

TEST(Cpu, RunsCodeAndCountsEveryInstruction) {
  Cpu cpu;
  // 1 + 3 * 2 + 1 instructions, then HLT.
  start(cpu, R"(
        mov cx, 3
again:  add word [data], cx
        loop again
        hlt
        mov ax, 1
data:   dw 100
)");
  // `data` is a label within the code, so DS has to equal CS for [data] to reach it.
  cpu.set(Reg::ds, code_seg);
  RunResult r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::halted);
  EXPECT_EQ(r.executed, 8u);
  // The instructions before `data` take 3 + 4 + 2 + 1 + 3 = 13 bytes. The loop adds CX as 3, 2 and
  // 1, so 100 becomes 106.
  EXPECT_EQ(cpu.read16(SegOff{code_seg, 13}), 106);
  EXPECT_EQ(cpu.get(Reg::ax), 0);
  EXPECT_EQ(cpu.instructions(), 8u);
}

TEST(Cpu, BudgetStopsExactlyAndRunsResume) {
  Cpu cpu;
  start(cpu, "times 10 inc ax\nhlt");
  RunResult r = cpu.run(3);
  EXPECT_EQ(r.reason, StopReason::budget);
  EXPECT_EQ(r.executed, 3u);
  EXPECT_EQ(cpu.get(Reg::ax), 3);
  EXPECT_EQ(cpu.run(0).executed, 0u);
  // A HLT that uses up the budget still reports the halt.
  start(cpu, "inc ax\nmov al, 0F4h\nhlt");
  // The budget runs out right after MOV, whose last byte is 0F4h, the opcode of HLT. That
  // immediate byte must not be taken for a halt.
  EXPECT_EQ(cpu.run(2).reason, StopReason::budget);
  EXPECT_EQ(cpu.run(1).reason, StopReason::halted);
  start(cpu, "times 10 inc ax\nhlt");
  // AX still holds the 0F4h of the previous program, because start() does not clear it.
  cpu.set(Reg::ax, 0);
  cpu.run(3);
  r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::halted);
  EXPECT_EQ(r.executed, 8u);
  EXPECT_EQ(cpu.get(Reg::ax), 10);
  // The count goes on over all runs and restarts: 3 + 0 + 2 + 1 + 3 + 8 = 17.
  EXPECT_EQ(cpu.instructions(), 17u);
}

TEST(Cpu, DueWorkRunsBetweenInstructionsAtItsCount) {
  Cpu cpu;
  start(cpu, R"(
again:  inc ax
        jmp again
)");
  std::vector<uint64_t> seen;
  cpu.on_due([&](Cpu& c) {
    seen.push_back(c.instructions());
    // A due count is absolute and serves once, so the callback sets the next one itself: 10, then
    // 17, then 24. The third call sets none, and the rest of the budget runs without another.
    if (seen.size() < 3) c.due_at(c.instructions() + 7);
    c.set(Reg::bx, c.get(Reg::ax));
  });
  cpu.due_at(10);
  const RunResult r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::budget) << "no stop for it";
  EXPECT_EQ(seen, (std::vector<uint64_t>{10, 17, 24}));
  EXPECT_EQ(cpu.get(Reg::bx), 12) << "AX after 24 instructions, half of them INC";
  // skip() moves the count on without executing anything: 100 + 1000.
  cpu.skip(1000);
  EXPECT_EQ(cpu.instructions(), 1100u);
}

// JMP $ passes are counted at once up to the next stop, as if each ran.
TEST(Cpu, JmpToItselfCountsEveryPassUpToTheNextStop) {
  Cpu cpu;
  start(cpu, "jmp $");
  std::vector<uint64_t> seen;
  cpu.on_due([&](Cpu& c) {
    seen.push_back(c.instructions());
    // The new count is set while the jump is already being counted in bulk, so the stop at 25 has
    // to be noticed from inside the callback at 10.
    if (seen.size() < 2) c.due_at(25);
  });
  cpu.due_at(10);
  const RunResult r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::budget);
  EXPECT_EQ(r.executed, 100u);
  EXPECT_EQ(seen, (std::vector<uint64_t>{10, 25}));
  EXPECT_EQ(cpu.cycles(), 100u * 15);
  EXPECT_EQ(cpu.get(Reg::ip), 0);
  cpu.set_single_step(true);
  EXPECT_EQ(cpu.run(100).executed, 1u) << "one by one under the debugger";
}

TEST(Cpu, CodeWrittenAgainRunsAsWritten) {
  Cpu cpu;
  start(cpu, "mov ax, 1\njmp $\n");
  cpu.run(10);
  EXPECT_EQ(cpu.get(Reg::ax), 1);
  // The new program lies at the same addresses and differs only in the immediate operand, so
  // anything kept from the first run's code would leave AX at 1.
  start(cpu, "mov ax, 2\njmp $\n");
  cpu.run(10);
  EXPECT_EQ(cpu.get(Reg::ax), 2) << "the code as it is now";
  // Data next to nothing that ran is written and read back directly.
  cpu.write16(SegOff{0x8000, 0}, 0x1234);
  EXPECT_EQ(cpu.read16(SegOff{0x8000, 0}), 0x1234);
}

TEST(Cpu, RunsInHighSegments) {
  for (uint16_t seg : {uint16_t{0x7FF0}, uint16_t{0x9000}, uint16_t{0xF000}}) {
    Cpu cpu;
    start(cpu, "call sub\nhlt\nsub: mov ax, cs\nret", seg);
    EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
    EXPECT_EQ(cpu.get(Reg::ax), seg);
    // CALL takes 3 bytes, which puts HLT at offset 3; a halted CPU has IP just after it.
    EXPECT_EQ(cpu.get(Reg::ip), 4);
  }
}

// IP comes out right after every kind of stop, in segments that are not
// multiples of 1000h too.
TEST(Cpu, StoppedRunsKeepIpInAnySegment) {
  for (uint16_t seg : {uint16_t{0x0050}, uint16_t{0x1101}, uint16_t{0x7FF1}}) {
    Cpu cpu;
    start(cpu, "inc ax\nin al, 10h\ninc bx\ninc bx\nhlt", seg);
    cpu.on_port_in([](Cpu& c, uint16_t, unsigned) -> uint16_t {
      // The request takes effect once IN is complete: IP is 1 + 2 = 3, and neither INC BX has run.
      c.request_stop();
      return 0;
    });
    EXPECT_EQ(cpu.run(1).reason, StopReason::budget);
    EXPECT_EQ(cpu.get(Reg::ip), 1);
    EXPECT_EQ(cpu.run(100).reason, StopReason::requested);
    EXPECT_EQ(cpu.get(Reg::ip), 3);
    EXPECT_EQ(cpu.run(1).reason, StopReason::budget);
    EXPECT_EQ(cpu.get(Reg::ip), 4);
    EXPECT_EQ(cpu.get(Reg::cs), seg);
  }
}

TEST(Cpu, InterruptHandlerServesIntAndCanStopTheRun) {
  Cpu cpu;
  start(cpu, R"(
        mov ah, 1
        int 21h
        jc failed
        mov bx, 5
        mov ah, 2
        int 21h
        mov bx, 6
failed: hlt
)");
  std::vector<uint16_t> seen_ip;
  // The handler stands in for the whole interrupt routine: it sees IP already past the INT (4 and
  // 13), and flags it changes stay changed, as no IRET brings back the old ones.
  cpu.on_interrupt(0x21, [&](Cpu& c, uint8_t vector) {
    EXPECT_EQ(vector, 0x21);
    seen_ip.push_back(c.get(Reg::ip));
    if (c.get(Reg8::ah) == 1) {
      c.set(Reg::cx, 0x7777);
      c.set_flag(Flag::carry, false);
    } else {
      c.request_stop();
    }
  });
  // Carry starts out set, so JC would go to `failed` if the handler's clearing of it were lost.
  cpu.set_flag(Flag::carry, true);
  RunResult r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::requested);
  EXPECT_EQ(r.executed, 6u);
  EXPECT_EQ(cpu.get(Reg::cx), 0x7777);
  EXPECT_EQ(cpu.get(Reg::bx), 5);
  EXPECT_EQ(seen_ip, (std::vector<uint16_t>{4, 13}));
  r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::halted);
  EXPECT_EQ(cpu.get(Reg::bx), 6);
}

TEST(Cpu, IntWithoutHandlerGoesThroughTheVectorTable) {
  Cpu cpu;
  start(cpu, R"(
        sti
        int 60h
        mov dx, 1
        hlt
handler:
        pushf
        pop ax
        mov bx, sp
        iret
)");
  // A vector is four bytes, offset first and then segment. `handler` is at 7 because STI, INT, MOV
  // and HLT before it take 1 + 2 + 3 + 1 bytes.
  cpu.write16(0x60 * 4, 7);
  cpu.write16(0x60 * 4 + 2, code_seg);
  EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
  EXPECT_EQ(cpu.get(Reg::ax) & Flag::interrupt, 0);
  // INT pushes FLAGS, CS and IP, 6 bytes down from SP 0; PUSHF and POP AX cancel out before SP is
  // read.
  EXPECT_EQ(cpu.get(Reg::bx), 0xFFFA);
  EXPECT_EQ(cpu.get(Reg::dx), 1);
  EXPECT_TRUE(cpu.flag(Flag::interrupt));
  EXPECT_EQ(cpu.instructions(), 8u);

  int other = -1;
  // Vector 60h still points at offset 7, but this handler is called for vectors without one of
  // their own and comes before the table.
  cpu.on_other_interrupt([&](Cpu&, uint8_t vector) { other = vector; });
  start(cpu, "int 60h\nhlt");
  EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
  EXPECT_EQ(other, 0x60);
}

TEST(Cpu, DeliverInterruptEntersTheVector) {
  Cpu cpu;
  start(cpu, "hlt\nisr: mov ax, 42\niret");
  cpu.write16(0x50 * 4, 1);
  cpu.write16(0x50 * 4 + 2, code_seg);
  cpu.set_flag(Flag::interrupt, true);
  // Delivery pushes the current CS:IP, here offset 0, so IRET comes back to the HLT and restores
  // the interrupt flag that delivery cleared.
  cpu.deliver_interrupt(0x50);
  EXPECT_FALSE(cpu.flag(Flag::interrupt));
  EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
  EXPECT_EQ(cpu.get(Reg::ax), 42);
  EXPECT_TRUE(cpu.flag(Flag::interrupt));
}

TEST(Cpu, PortHandlersServeInAndOut) {
  Cpu cpu;
  start(cpu, R"(
        mov dx, 3F8h
        in al, dx
        mov bl, al
        in ax, 60h
        out 21h, al
        mov ax, 1234h
        out dx, ax
        mov cx, 9
        hlt
)");
  std::vector<std::tuple<uint16_t, unsigned, uint16_t>> outs;
  // The size is in bytes: IN AX, 60h gets 200h, which leaves AL at 0 for the OUT to port 21h that
  // follows.
  cpu.on_port_in([](Cpu&, uint16_t port, unsigned size) -> uint16_t { return port == 0x3F8 ? 0x41 : 0x100 * size; });
  cpu.on_port_out([&](Cpu& c, uint16_t port, unsigned size, uint16_t value) {
    outs.emplace_back(port, size, value);
    if (port == 0x3F8) c.request_stop();
  });
  RunResult r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::requested);
  EXPECT_EQ(r.executed, 7u);
  EXPECT_EQ(cpu.get(Reg8::bl), 0x41);
  // The stop asked for in the OUT handler comes before MOV CX, 9.
  EXPECT_EQ(cpu.get(Reg::cx), 0);
  EXPECT_EQ(outs, (std::vector<std::tuple<uint16_t, unsigned, uint16_t>>{{0x21, 1, 0x00}, {0x3F8, 2, 0x1234}}));

  Cpu bare;
  start(bare, "in al, 10h\nhlt");
  bare.run(10);
  EXPECT_EQ(bare.get(Reg8::al), 0xFF);
}

TEST(Cpu, FarCallReturnsToTheStub) {
  Cpu cpu;
  start(cpu, "hlt\nentry: mov ax, 7\nretf");
  cpu.set(Reg::sp, 0x100);
  // The call pushes the address of the return stub. RETF pops it, and the run ends on arrival
  // there, with SP back at 100h and only MOV and RETF counted.
  RunResult r = cpu.far_call(SegOff{code_seg, 1}, 100);
  EXPECT_EQ(r.reason, StopReason::returned);
  EXPECT_EQ(r.executed, 2u);
  EXPECT_EQ(cpu.get(Reg::ax), 7);
  EXPECT_EQ(cpu.get(Reg::sp), 0x100);
  EXPECT_EQ(cpu.get(Reg::cs), Cpu::default_return_stub.seg);
  EXPECT_EQ(cpu.get(Reg::ip), Cpu::default_return_stub.off);

  // A call that does not return within its budget says so.
  start(cpu, "entry: jmp entry");
  EXPECT_EQ(cpu.far_call(SegOff{code_seg, 0}, 50).reason, StopReason::budget);
}

// Forms a later x86 treats differently or refuses; each case ends with AX
// as the 8088 leaves it.  Vectors 0 and 1 lead to `handler` at 40h (so the
// byte at linear 0 is 40h); the word at linear 10h is 1234h, the byte at
// FFFFh 12h.
TEST(Cpu, ExecutesAsThe8088Does) {
  struct Case {
    const char* what;
    const char* source;
    uint16_t ax;
  };
  const Case cases[] = {
      {"FFFF:0020 wraps to linear 10h", "mov ax, 0FFFFh\nmov ds, ax\nmov ax, [20h]", 0x1234},
      {"a word at offset FFFFh wraps in its segment", "mov bx, 0FFFFh\nmov ax, [bx]", 0x4012},
      {"PUSH SP pushes the new SP", "push sp\npop ax", 0xFFFE},
      {"shifts take the whole of CL", "mov ax, 1\nmov cl, 33\nshl ax, cl", 0},
      {"POP CS", "push cs\ndb 0Fh\nmov ax, 7", 7},
      {"SALC", "stc\ndb 0D6h", 0x00FF},
      {"64h is JZ", "xor ax, ax\ndb 64h, 4\nmov ax, 1\nhlt\nmov ax, 2", 2},
      {"C1h is RET", "call sub\nhlt\nsub: mov ax, 5\ndb 0C1h", 5},
      {"F6h reg 1 is TEST", "mov al, 0F0h\ndb 0F6h, 0C8h, 0Fh\nmov ax, 1\njnz done\nmov ax, 2\ndone:", 2},
      {"FFh reg 7 is PUSH", "mov bx, 4321h\ndb 0FFh, 0FBh\npop ax", 0x4321},
      {"8Ch reg 4 is ES", "mov bx, 2345h\nmov es, bx\ndb 8Ch, 0E0h", 0x2345},
      {"C6h ignores its reg field", "mov bx, 20h\ndb 0C6h, 07h | (3 << 3), 99h\nmov ax, [bx]", 0x0099},
      {"SETMO", "xor ax, ax\ndb 0D0h, 0F0h", 0x00FF},
      {"ESC reads its operand, nothing else", "mov ax, 3\ndb 0D8h, 06h, 0, 0", 3},
      {"a divide error returns after the DIV", "xor bx, bx\ndiv bl\nhlt", 4},
      {"IDIV refuses the quotient -128", "mov ax, -256\nmov bl, 2\nidiv bl\nhlt", 7},
  };
  for (const Case& c : cases) {
    Cpu cpu;
    // The handler pops the IP that the interrupt pushed and halts instead of returning, so AX
    // shows where the CPU would have gone on. For the IDIV case that is 3 + 2 + 2 = 7, just after
    // the instruction.
    start(cpu, std::string(c.source) + "\nhlt\ntimes 40h-($-$$) nop\nhandler: pop ax\nhlt\n");
    cpu.write16(0x10, 0x1234);
    // With DS at 0, the word at offset FFFFh takes its low byte 12h from here and its high byte
    // 40h from linear 0, the start of vector 0: 4012h.
    cpu.write8(0xFFFF, 0x12);
    for (uint8_t vector : {0, 1}) {
      cpu.write16(vector * 4, 0x40);
      cpu.write16(vector * 4 + 2, code_seg);
    }
    EXPECT_EQ(cpu.run(100).reason, StopReason::halted) << c.what;
    EXPECT_EQ(cpu.get(Reg::ax), c.ax) << c.what;
  }
}

TEST(Cpu, CountsClockCycles) {
  struct Case {
    const char* source;
    uint64_t cycles;
  };
  const Case cases[] = {
      {"mov ax, 1", 4},
      {"mov [bx], ax", 13 + 5},            // a word over the 8-bit bus, EA [BX]
      {"es mov al, [bx+si+4]", 8 + 11 + 2},  // EA base + index + displacement, a prefix
      {"mov cx, 3\nrep stosb", 4 + 9 + 3 * 10},
      {"mov cl, 2\nshl ax, cl", 4 + 8 + 4 * 2},
      {"mov cx, 2\nl: loop l", 4 + 17 + 5},
  };
  // Each case gets a new Cpu because cycles add up over runs. For the last one, LOOP costs 17 when
  // it jumps and 5 when it falls through: 4 + 17 + 5, then 2 for HLT, is 28.
  for (const Case& c : cases) {
    Cpu cpu;
    start(cpu, std::string(c.source) + "\nhlt");
    cpu.run(100);
    EXPECT_EQ(cpu.cycles(), c.cycles + 2) << c.source;  // HLT: 2
  }
}

// A hardware interrupt at vector 50h, to the routine at code_seg:20h, whose
// line goes active once `count` instructions are done.
void interrupt_line_at(Cpu& cpu, uint64_t count) {
  cpu.write16(0x50 * 4, 0x20);
  cpu.write16(0x50 * 4 + 2, code_seg);
  // Raising the line does not enter the routine. With interrupts on, run() returns
  // StopReason::interrupt, and the caller delivers the interrupt with take_interrupt().
  cpu.on_due([](Cpu& c) { c.set_interrupt_line(true); });
  cpu.due_at(count);
}

void take_interrupt(Cpu& cpu) {
  // The line drops first, so it is no longer active when the routine's IRET turns interrupts on
  // again.
  cpu.set_interrupt_line(false);
  cpu.deliver_interrupt(0x50);
}

TEST(Cpu, HltWithInterruptsOnWaitsForTheNextInterrupt) {
  Cpu cpu;
  start(cpu, "sti\nhlt\nmov ax, 1\ncli\nhlt\ntimes 20h-($-$$) nop\nisr: mov bx, 9\niret");
  interrupt_line_at(cpu, 50);
  RunResult r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(r.executed, 50u) << "time went on to the due work";
  EXPECT_EQ(cpu.get(Reg::ip), 2);
  take_interrupt(cpu);
  r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::halted) << "HLT with interrupts off";
  // MOV BX and IRET in the routine, then MOV AX, CLI and HLT.
  EXPECT_EQ(r.executed, 5u);
  EXPECT_EQ(cpu.get(Reg::ax), 1);
  EXPECT_EQ(cpu.get(Reg::bx), 9);

  // Nothing is due that could wake it: the run ends there.
  start(cpu, "sti\nhlt\nmov ax, 2");
  r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::halted);
  EXPECT_EQ(r.executed, 2u);
}

// The interrupt comes between two iterations; the instruction goes on with
// its segment prefix and counts every visit, the one that finds CX at 0 too.
TEST(Cpu, RepStringInstructionsResumeAfterAnInterrupt) {
  Cpu cpu;
  start(cpu, "sti\nmov cx, 5\nxor di, di\ndb 2Eh, 0F3h, 0A4h\ncli\nhlt\ntimes 20h-($-$$) nop\nisr: iret");
  cpu.set(Reg::es, 0x3000);
  interrupt_line_at(cpu, 5);
  RunResult r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::interrupt);
  EXPECT_EQ(cpu.get(Reg::ip), 6) << "back at the prefixes";
  // Three instructions come first, so the due count of 5 falls after two of the five copies.
  EXPECT_EQ(cpu.get(Reg::cx), 3);
  take_interrupt(cpu);
  r = cpu.run(1000);
  EXPECT_EQ(r.reason, StopReason::halted);
  // Three instructions before the copy, six visits to it (five copies and the one that finds CX at
  // 0), the IRET, then CLI and HLT.
  EXPECT_EQ(cpu.instructions(), 3u + 6 + 1 + 2);
  // DS is 0, so copies made after the interrupt would come from the wrong segment if the CS prefix
  // were lost on resuming.
  EXPECT_EQ(cpu.read_bytes(SegOff{0x3000, 0}, 5), cpu.read_bytes(SegOff{code_seg, 0}, 5)) << "copied from CS";
}

TEST(Cpu, SingleStepTrapFollowsEachInstructionWithTfSet) {
  Cpu cpu;
  start(cpu, R"(
        pushf
        pop ax
        or ah, 1
        push ax
        popf            ; TF on: the trap follows the next instructions
        nop
        nop
        and ah, 0FEh
        push ax
        popf            ; began with TF set, ended without: no trap
        hlt
        times 20h-($-$$) nop
handler:
        inc dx
        iret
)");
  cpu.write16(1 * 4, 0x20);
  cpu.write16(1 * 4 + 2, code_seg);
  EXPECT_EQ(cpu.run(1000).reason, StopReason::halted);
  // The traps follow NOP, NOP, AND and PUSH AX. The handler's own instructions are not trapped,
  // since entering it clears TF until IRET restores it.
  EXPECT_EQ(cpu.get(Reg::dx), 4);
}

TEST(Cpu, BreakpointsStopBeforeAndRunOnFromThere) {
  Cpu cpu;
  start(cpu, "times 5 inc ax\nhlt");
  const uint32_t third = SegOff{code_seg, 2}.linear();
  cpu.add_breakpoint(third);
  RunResult r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::breakpoint);
  EXPECT_EQ(r.executed, 2u);
  EXPECT_EQ(cpu.get(Reg::ip), 2);
  r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::halted) << "a run that starts at the breakpoint executes it";
  EXPECT_EQ(cpu.get(Reg::ax), 5);
  cpu.remove_breakpoint(third);
  start(cpu, "times 5 inc ax\nhlt");
  EXPECT_EQ(cpu.run(100).reason, StopReason::halted);

  cpu.set_single_step(true);
  start(cpu, "inc ax\ninc ax\nhlt");
  r = cpu.run(100);
  EXPECT_EQ(r.reason, StopReason::step);
  EXPECT_EQ(r.executed, 1u);
  EXPECT_EQ(cpu.get(Reg::ip), 1);
  EXPECT_EQ(cpu.run(100).executed, 1u);
  // The third step executes HLT, and the halt is reported rather than the step.
  EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
}

TEST(Cpu, WatchpointsStopAfterTheAccess) {
  struct Case {
    WatchKind kind;
    uint16_t ip;  // after the instruction that hit
    WatchKind hit;
  };
  const Case cases[] = {
      {WatchKind::write, 6, WatchKind::write},   // the word store touches 101h
      {WatchKind::read, 10, WatchKind::read},    // the word load of 101h, not the stores
      {WatchKind::access, 6, WatchKind::write},
  };
  for (const Case& c : cases) {
    Cpu cpu;
    start(cpu, "mov [0FFh], al\nmov [100h], ax\nmov cx, [101h]\nhlt");
    cpu.set(Reg::ds, 0x3000);
    const uint32_t watched = SegOff{0x3000, 0x101}.linear();
    cpu.add_watchpoint(watched, 2, c.kind);
    EXPECT_EQ(cpu.run(100).reason, StopReason::watchpoint);
    EXPECT_EQ(cpu.get(Reg::ip), c.ip);
    // The reported address is the first watched byte that was touched, 30101h, not 30100h where
    // the word store began.
    EXPECT_EQ(cpu.last_watch().linear, watched);
    EXPECT_EQ(cpu.last_watch().kind, c.hit);
    // Removal names the same address, length and kind as the addition. In the access case the load
    // of 101h would otherwise stop the second run too.
    cpu.remove_watchpoint(watched, 2, c.kind);
    EXPECT_EQ(cpu.run(100).reason, StopReason::halted);
  }
}

TEST(Cpu, HandlerExceptionsLeaveTheRun) {
  Cpu cpu;
  start(cpu, "int 21h\nmov ax, 1\nhlt");
  cpu.on_interrupt(0x21, [](Cpu&, uint8_t) { throw std::runtime_error("not served"); });
  // The exception passes out through run(), and the MOV after the INT is not executed.
  EXPECT_THROW(cpu.run(100), std::runtime_error);
  EXPECT_EQ(cpu.get(Reg::ax), 0);
}

}  // namespace
}  // namespace kit::cpu
