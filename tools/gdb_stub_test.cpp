// The remote protocol's framing and the stub's answers, against a fake 8088
// that records what the stub asked of it. gdb itself drives the stub in
// tests/hhsim_gdb_test.cpp.

#include "tools/gdb_packets.h"
#include "tools/gdb_stub.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kit::gdb {
namespace {

using cpu::Reg;

// Both insert and remove succeed whatever they are given, so an E01 to a Z or z packet in these
// tests is the stub's own decision. The calls list keeps what reached the target, in order.
class FakeTarget : public Target {
 public:
  FakeTarget() : memory(cpu::Cpu::memory_size) {}
  uint16_t get(Reg r) const override {
    const auto it = regs.find(r);
    return it == regs.end() ? 0 : it->second;
  }
  void set(Reg r, uint16_t v) override { regs[r] = v; }
  bool read_memory(uint32_t linear, std::span<uint8_t> into) const override {
    // A range that passes the end is refused whole. FFFFEh + 4 is 100002h, over the 100000h bytes
    // held, so the two-byte answer to mffffe,4 further down needs the stub to ask for less.
    if (linear + into.size() > memory.size()) return false;
    std::copy_n(memory.begin() + linear, into.size(), into.begin());
    return true;
  }
  bool write_memory(uint32_t linear, std::span<const uint8_t> bytes) override {
    if (linear + bytes.size() > memory.size()) return false;
    std::copy(bytes.begin(), bytes.end(), memory.begin() + linear);
    return true;
  }
  bool insert(BreakKind kind, uint32_t linear, uint32_t length) override {
    // The numbers are written in decimal: an insert at 1105Eh is recorded with 69726.
    calls.push_back("insert " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(linear) + " " +
                    std::to_string(length));
    return true;
  }
  bool remove(BreakKind kind, uint32_t linear, uint32_t length) override {
    calls.push_back("remove " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(linear) + " " +
                    std::to_string(length));
    return true;
  }

  // The one silent command lets a test tell a monitor command without output from one that prints.
  std::string monitor(std::string_view command) override { return command == "quiet" ? "" : "<" + std::string(command) + ">\n"; }

  std::map<Reg, uint16_t> regs;
  std::vector<uint8_t> memory;
  std::vector<std::string> calls;
};

std::string hex_text(size_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%zx", n);
  return text;
}

// One reader takes all the bytes, since it carries its state from one to the next; an event comes
// only with the byte that completes it.
std::vector<Incoming> read_all(std::string_view bytes) {
  PacketReader reader;
  std::vector<Incoming> events;
  for (char c : bytes) {
    if (auto e = reader.take(c)) events.push_back(*e);
  }
  return events;
}

TEST(GdbPackets, FramesAndReadsBack) {
  // Escaped bytes are counted in the checksum as sent.
  EXPECT_EQ(frame("OK"), "$OK#9a");
  // '#' (23h) goes out as '}' and 23h xor 20h = 03h. The sum 61h + 7Dh + 03h + 62h is 143h, of
  // which the low byte 43 is sent. The literal is split because \x03b would be read as one hex
  // escape.
  EXPECT_EQ(frame("a#b"), "$a}\x03" "b#43");
  EXPECT_EQ(unescape("a}\x03" "b}]"), (std::vector<uint8_t>{'a', '#', 'b', '}'}));
  for (const std::string payload : {"", "g", "m10,4", "X0,2:}\x03}]", "qXfer:features:read:target.xml:0,ffb"}) {
    const auto events = read_all(frame(payload));
    ASSERT_EQ(events.size(), 1u) << payload;
    EXPECT_EQ(events[0].kind, Incoming::packet);
    // The frame adds four characters, '$' in front and '#' with two digits behind, which substr
    // cuts off. The reader leaves escapes in the payload, so both sides are unescaped before they
    // are compared.
    EXPECT_EQ(unescape(events[0].payload), unescape(frame(payload).substr(1, frame(payload).size() - 4)));
  }
}

TEST(GdbPackets, TellsAcksInterruptsAndDamage) {
  // One character over the limit: the packet must be reported as damaged and the one after it
  // still read.
  const std::string overlong = "$" + std::string(PacketReader::max_packet + 1, 'a') + "#00";
  const struct {
    std::string bytes;
    std::vector<Incoming::Kind> kinds;
  } cases[] = {
      {"+$g#67-", {Incoming::ack, Incoming::packet, Incoming::nak}},
      {"\x03", {Incoming::interrupt}},
      {"$g#68", {Incoming::bad_checksum}},
      {"$g#zz", {Incoming::bad_checksum}},
      {"noise$?#3f", {Incoming::packet}},
      {overlong + "$g#67", {Incoming::bad_checksum, Incoming::packet}},
  };
  // The code of 'g' is 67h, so $g#67 is whole and $g#68 damaged. Bytes outside a packet that mean
  // nothing, as in "noise", give no event.
  for (const auto& c : cases) {
    std::vector<Incoming::Kind> kinds;
    for (const Incoming& e : read_all(c.bytes)) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.kinds) << c.bytes.substr(0, 20);
  }
}

TEST(GdbPackets, HexNumbersAndBytes) {
  EXPECT_EQ(hex_number("1a2B"), 0x1A2Bu);
  EXPECT_EQ(hex_number(""), std::nullopt);
  // Nine digits are more than 32 bits can hold.
  EXPECT_EQ(hex_number("123456789"), std::nullopt);
  EXPECT_EQ(hex_number("12x"), std::nullopt);
  EXPECT_EQ(unhex("00ff7F"), (std::vector<uint8_t>{0, 0xFF, 0x7F}));
  EXPECT_EQ(unhex("0"), std::nullopt);
  EXPECT_EQ(unhex("0g"), std::nullopt);
}

class GdbStubTest : public ::testing::Test {
 protected:
  GdbStubTest() : stub(target) {
    // CS:IP is 1101:004E, linear 11010h + 4Eh = 1105Eh. Registers left out here read as 0.
    target.regs = {{Reg::ax, 0x1234}, {Reg::sp, 0xFFF0}, {Reg::cs, 0x1101}, {Reg::ip, 0x004E},
                   {Reg::flags, 0x0202}, {Reg::ds, 0x5001}};
  }
  std::string reply(std::string_view packet) { return stub.handle(packet).reply; }

  // Declared before the stub, which keeps a reference to it, so it is built first and destroyed
  // last.
  FakeTarget target;
  GdbStub stub;
};

TEST_F(GdbStubTest, RegistersWithALinearProgramCounter) {
  // Each register is sent low byte first, two digits a byte: 0001105Eh becomes 5e100100.
  const std::string g = reply("g");
  // eax, ecx, edx, ebx, esp, ebp, esi, edi, eip = 1101h * 16 + 4Eh, eflags, cs, ss, ds.
  EXPECT_EQ(g.substr(0, 13 * 8),
            "34120000" "00000000" "00000000" "00000000" "f0ff0000" "00000000" "00000000" "00000000"
            "5e100100" "02020000" "01110000" "00000000" "01500000");
  // 16 registers of 4 bytes, st0-7 of 10, 8 x87 control registers of 4, then ip.
  EXPECT_EQ(g.size(), 2u * (16 * 4 + 8 * 10 + 8 * 4 + 2));
  EXPECT_EQ(g.substr(g.size() - 4), "4e00");

  const struct {
    std::string packet, reply;
    uint16_t cs, ip;
  } cases[] = {
      {"p8", "5e100100", 0x1101, 0x004E},
      {"p20", "4e00", 0x1101, 0x004E},   // ip, the 8088's own
      {"p10", "00000000000000000000", 0x1101, 0x004E},  // st0: no x87
      {"p21", "E01", 0x1101, 0x004E},
      {"P8=60100100", "OK", 0x1101, 0x0050},  // within CS's 64 KB: IP moves
      {"P8=00000300", "OK", 0x3000, 0x0000},  // outside: a new CS
      {"P8=35000100", "OK", 0x1003, 0x0005},
      {"P20=0700", "OK", 0x1003, 0x0007},
      {"P8=0000", "E01", 0x1003, 0x0007},     // too short for eip
  };
  // The cases share one target, so each starts from the CS:IP the last one left. 10035h, for
  // example, lies below 30000h, where CS = 3000h begins, and so becomes 1003:0005.
  for (const auto& c : cases) {
    EXPECT_EQ(reply(c.packet), c.reply) << c.packet;
    EXPECT_EQ(target.get(Reg::cs), c.cs) << c.packet;
    EXPECT_EQ(target.get(Reg::ip), c.ip) << c.packet;
  }
}

TEST_F(GdbStubTest, WritingAllRegistersSetsCsBeforeThePc) {
  // The current dump serves as a template of the right length; register n of the first sixteen
  // starts at digit n * 8.
  std::string g = reply("g");
  g.replace(10 * 8, 8, "00300000");  // cs = 3000h
  g.replace(8 * 8, 8, "10000300");   // eip = 30010h
  g.replace(0, 8, "cdab0000");
  EXPECT_EQ(reply("G" + g), "OK");
  EXPECT_EQ(target.get(Reg::cs), 0x3000);
  // With eip applied first, under CS 1101h, 30010h would give 3001:0000, and the later write of cs
  // would leave IP at 0. The dump still ends in the old ip, 4Eh, which must not win over the
  // changed eip.
  EXPECT_EQ(target.get(Reg::ip), 0x0010);
  EXPECT_EQ(target.get(Reg::ax), 0xABCD);
  EXPECT_EQ(reply("G" + g.substr(0, 7)), "E01");
}

TEST_F(GdbStubTest, MemoryByLinearAddress) {
  const struct {
    std::string packet, reply;
  } cases[] = {
      {"M50010,3:414243", "OK"},
      {"m50010,3", "414243"},
      {"X50013,2:}\x03}]", "OK"},  // '#' and '}' escaped
      {"m50012,3", "43237d"},
      {"X0,0:", "OK"},              // gdb's probe for X
      {"mffffe,4", "0000"},         // up to the end of the 1 MB
      {"m100000,1", "E01"},
      {"Mffffe,4:00000000", "E01"},
      {"M10,2:41", "E01"},
      {"m10", "E01"},
  };
  // Later reads see what earlier cases wrote: 50012h holds 43h from the M packet, then 23h and 7Dh
  // from the X packet. A read over the end is shortened, a write over it refused whole, and data
  // that does not match its count is an error.
  for (const auto& c : cases) EXPECT_EQ(reply(c.packet), c.reply) << c.packet;
}

TEST_F(GdbStubTest, BreakpointsAndWatchpointsReachTheTargetAndGoAtDetach) {
  const struct {
    std::string packet, reply;
  } cases[] = {
      {"Z0,1105e,1", "OK"}, {"Z1,11060,1", "OK"}, {"Z2,50018,2", "OK"}, {"Z3,50010,1", "OK"},
      {"Z4,50011,4", "OK"}, {"z3,50010,1", "OK"}, {"z3,50010,1", "E01"},  // not set (any more)
      {"Z2,fffff,2", "E01"}, {"Z5,0,1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reply(c.packet), c.reply) << c.packet;
  const Answer d = stub.handle("D");
  EXPECT_EQ(d.action, Action::detach);
  EXPECT_EQ(d.reply, "OK");
  // What is left at D goes in the order it was set, without the read watchpoint already removed.
  // The second z3 and the Z2 that runs over the 1 MB appear nowhere, so neither reached the
  // target.
  EXPECT_EQ(target.calls, (std::vector<std::string>{
                              "insert 0 69726 1", "insert 1 69728 1", "insert 2 327704 2", "insert 3 327696 1",
                              "insert 4 327697 4", "remove 3 327696 1", "remove 0 69726 1", "remove 1 69728 1",
                              "remove 2 327704 2", "remove 4 327697 4"}));
}

TEST_F(GdbStubTest, ResumingAndStopReplies) {
  const struct {
    std::string packet;
    Action action;
    bool has_reply;
  } cases[] = {
      {"c", Action::resume, false},     {"s", Action::step, false},        {"C05", Action::resume, false},
      {"S02", Action::step, false},     {"vCont;c", Action::resume, false}, {"vCont;s:1;c", Action::step, false},
      {"vCont;t", Action::stay, true},  {"k", Action::kill, false},         {"vKill;1", Action::kill, true},
      {"?", Action::stay, true},
  };
  // The signal in C05 or S02 does not change the action, and of several vCont actions the first
  // counts. Unlike k, vKill is answered.
  for (const auto& c : cases) {
    const Answer a = stub.handle(c.packet);
    EXPECT_EQ(a.action, c.action) << c.packet;
    EXPECT_EQ(a.has_reply, c.has_reply) << c.packet;
  }
  EXPECT_EQ(reply("vCont?"), "vCont;c;C;s;S");
  // CS is still 1101h, whose 64 KB begin at 11010h, just above this address, so a new CS is set.
  stub.handle("c11000");  // resume at a linear address
  EXPECT_EQ(target.get(Reg::cs), 0x1100);
  EXPECT_EQ(target.get(Reg::ip), 0x0000);

  const struct {
    Stop stop;
    std::string reply;
  } stops[] = {
      {{Stop::step}, "T05"},
      {{Stop::interrupt}, "T02"},
      {{Stop::breakpoint, BreakKind::software}, "T05swbreak:;"},
      {{Stop::breakpoint, BreakKind::hardware}, "T05hwbreak:;"},
      {{Stop::watchpoint, BreakKind::write, 0x50018}, "T05watch:50018;"},
      {{Stop::watchpoint, BreakKind::read, 0x50010}, "T05rwatch:50010;"},
      {{Stop::watchpoint, BreakKind::access, 0x50011}, "T05awatch:50011;"},
      {{Stop::exited, BreakKind::software, 0, 1}, "W01"},
  };
  // T05 reports SIGTRAP and T02 SIGINT; W carries the exit code in hex.
  for (const auto& s : stops) EXPECT_EQ(GdbStub::stop_reply(s.stop), s.reply);
  stub.set_last_stop({Stop::breakpoint, BreakKind::hardware});
  EXPECT_EQ(reply("?"), "T05hwbreak:;");
}

TEST_F(GdbStubTest, QueriesAndTheTargetDescriptionInPieces) {
  EXPECT_NE(reply("qSupported:multiprocess+;swbreak+;hwbreak+").find("qXfer:features:read+"), std::string::npos);
  EXPECT_EQ(reply("qAttached"), "1");
  EXPECT_EQ(reply("qSymbol::"), "OK");
  // An empty reply is how the protocol says that a packet is not supported.
  EXPECT_EQ(reply("qTStatus"), "");
  EXPECT_EQ(reply("vMustReplyEmpty"), "");
  EXPECT_TRUE(stub.handle("QStartNoAckMode").no_ack);
  EXPECT_EQ(reply("qRcmd," + hex("time")), hex("<time>\n"));  // gdb's monitor command
  // A command without output is answered OK, since an empty reply would mean an unknown packet.
  EXPECT_EQ(reply("qRcmd," + hex("quiet")), "OK");
  EXPECT_EQ(reply("qRcmd,7"), "E01");

  std::string xml;
  for (;;) {
    // The text gathered so far gives the next offset, in hex as the packet wants it.
    const std::string part = reply("qXfer:features:read:target.xml:" + hex_text(xml.size()) + ",100");
    ASSERT_FALSE(part.empty());
    xml += part.substr(1);
    if (part[0] == 'l') break;
    ASSERT_EQ(part[0], 'm');
    // A piece marked 'm' has more behind it and must be full: the letter and 100h characters. The
    // last, marked 'l', may be shorter.
    ASSERT_EQ(part.size(), 0x101u);
  }
  EXPECT_EQ(xml, GdbStub::target_xml());
  EXPECT_NE(xml.find("<architecture>i8086</architecture>"), std::string::npos);
  EXPECT_EQ(reply("qXfer:features:read:other.xml:0,100"), "E00");
}

}  // namespace
}  // namespace kit::gdb
