// The set-up routines as machine code in the handheld simulator, through
// their program entry (a far call with ES:BX at the block) and their BASIC
// entry (called as the BASIC run time calls it).

#include "platform/handheld/basic_runtime.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kit::handheld {
namespace {

using Bytes = std::vector<uint8_t>;

// The program entry reports its status in AL; 0 means the block was accepted and stored.
constexpr uint8_t ok = 0x00;
constexpr uint8_t invalid = 0x65;
constexpr uint8_t no_memory = system_error::no_memory;
constexpr uint16_t block_segment = 0x3000;  // the caller's set-up block
// No test writes this value to a parameter block, so a byte still holding it was left alone by the
// routine.
constexpr uint8_t fill = 0xA5;              // what a new parameter block holds

// Without the build directory this throws, so a test that needs the image fails rather than being
// skipped.
Bytes image(const std::string& exe) {
  const char* build = std::getenv("KIT_BUILD_DIR");
  if (!build) throw std::runtime_error("KIT_BUILD_DIR is not set");
  return exe_load_module(read_binary_file(std::string(build) + "/bin/" + exe));
}

// Reads a little-endian word: bytes 65 00 give 0065h. There is no bounds check, so at + 1 must lie
// inside b.
uint16_t word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct SetupImage {
  const char* exe;
  unsigned port;
  // GoogleTest finds PrintTo by its name and shows the program name instead of the raw bytes of
  // the parameter.
  friend void PrintTo(const SetupImage& i, std::ostream* os) { *os << i.exe; }
};

class SetupTest : public ::testing::Test {
 protected:
  // Must run before program() or basic(), which use the segment and image stored here. A test may
  // call it again: the later routine takes over both entries while the machine keeps the parameter
  // blocks made so far.
  void install(const char* exe) {
    code_ = image(exe);
    segment_ = machine_.os().install_file("SETU", 'A', code_);
    machine_.os().set_allocation_fill(fill);
  }
  // The program entry with ES:BX at `block`.
  Registers program(const Bytes& block, Registers in = {}) {
    // The block goes to 3000:0010 and the local copy of the registers is pointed at it, so
    // whatever a test puts in BX or ES is overwritten. The entry offset comes from word 2 of the
    // image.
    machine_.cpu().write_bytes(cpu::SegOff{block_segment, 0x10}, block);
    in.es = block_segment;
    in.bx = 0x10;
    return machine_.far_call(segment_, word(code_, 2), in);
  }
  BasicResult basic(const std::vector<BasicArgument>& arguments) { return basic_.call(segment_, arguments); }
  Bytes params(unsigned port) { return machine_.os().port_params(port); }
  size_t allocations() {
    size_t n = 0;
    // Each comparison adds 0 or 1, giving the number of logged allocation calls; tests use it to
    // tell a reused block from a second one.
    for (const ServiceCall& c : machine_.os().service_calls()) n += c.service == service::allocate;
    return n;
  }

  // Must stay ahead of basic_, which is constructed from it; members are initialised in the order
  // they are declared.
  Machine machine_;
  BasicRuntime basic_{machine_};
  Bytes code_;
  uint16_t segment_ = 0;
};

// ---------------------------------------------------------------------------
// Image layout

TEST(SetupImageLayout, HeadersAreType2WithTheBasicJumpAndTheNotice) {
  for (const char* exe : {"SERSETUP.EXE", "BARSETUP.EXE", "PROSETUP.EXE"}) {
    SCOPED_TRACE(exe);
    const Bytes code = image(exe);
    EXPECT_EQ(word(code, 0), code.size()) << "word 0 is the true length";
    EXPECT_EQ(word(code, 4), 0x0200);
    // The jump's displacement counts from the byte after it: 6 + 2 + 27h = 2Fh. The NOP fills
    // offset 8, so the notice runs from 9 to 2Eh.
    EXPECT_EQ(Bytes(code.begin() + 6, code.begin() + 9), (Bytes{0xEB, 0x27, 0x90})) << "short jump to 2Fh, NOP";
    const std::string notice(code.begin() + 9, code.begin() + 0x2F);
    EXPECT_EQ(notice.find('\0'), std::string::npos);
    // The program entry must lie behind the notice and inside the image, since program() calls
    // whatever offset this word holds.
    EXPECT_GT(word(code, 2), 0x2F);
    EXPECT_LT(word(code, 2), code.size());
  }
  // One program built twice: the two port set-ups differ only in their port.
  const Bytes serial = image("SERSETUP.EXE"), barcode = image("BARSETUP.EXE");
  // Equal sizes are required before the loop, which indexes both images by the length of the
  // first.
  ASSERT_EQ(serial.size(), barcode.size());
  size_t differences = 0;
  for (size_t i = 0; i < serial.size(); ++i) differences += serial[i] != barcode[i];
  EXPECT_LE(differences, 2u);
}

// ---------------------------------------------------------------------------
// Port set-up, for both ports

class PortSetupTest : public SetupTest, public ::testing::WithParamInterface<SetupImage> {
 protected:
  void SetUp() override { install(GetParam().exe); }
  unsigned port() const { return GetParam().port; }
  // Turns 1 into 2 and 2 into 1; it holds for these two port numbers only.
  unsigned other_port() const { return 3 - GetParam().port; }
};

TEST_P(PortSetupTest, ProgramEntryCreatesTheBlockAndCopiesTheSixBytes) {
  // Marker, rate, parity, key mode, beep flag and terminator. All six values differ, so two bytes
  // stored in exchanged places would show.
  const Bytes block = {0xFF, 0x03, 0x02, 0x01, 0x00, 0x0D};
  Registers in{0x1111, 0, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0};
  const Registers out = program(block, in);
  EXPECT_EQ(out.al(), ok);
  Bytes p = params(port());
  // Fatal on purpose: a port without a block gives an empty vector, and the iterator arithmetic
  // below would run past its end.
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), block);
  EXPECT_EQ(p[6], fill) << "only bytes 0-5 are written";
  EXPECT_TRUE(params(other_port()).empty());
  ASSERT_EQ(machine_.os().blocks().size(), 1u);
  // One paragraph is 16 bytes, matching the size of the parameters read back above.
  EXPECT_EQ(machine_.os().blocks()[0].paras, 1);
  EXPECT_EQ(machine_.os().blocks()[0].owner, 0);
  // Every register but AX comes back as it went in.
  EXPECT_EQ(out.bx, 0x10);
  EXPECT_EQ(out.cx, in.cx);
  EXPECT_EQ(out.dx, in.dx);
  EXPECT_EQ(out.si, in.si);
  EXPECT_EQ(out.di, in.di);
  EXPECT_EQ(out.ds, in.ds);
  EXPECT_EQ(out.es, block_segment);

  // A second call reuses the block.
  EXPECT_EQ(program({0xFF, 0x00, 0x00, 0x00, 0x00, 0x0D}).al(), ok) << "rate code 0 is stored";
  EXPECT_EQ(allocations(), 1u);
  p = params(port());
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0xFF, 0x00, 0x00, 0x00, 0x00, 0x0D}));
}

TEST_P(PortSetupTest, ProgramEntryRefusesABadBlockAndWritesNothing) {
  // Each block breaks one rule and is otherwise valid, so the refusal can come only from the field
  // named. The numbers are the first ones out of range: rates end at 7, parities at 3, key modes
  // and beep flags at 1.
  const Bytes bad[] = {
      {0xFE, 1, 0, 1, 1, 0},  // marker
      {0x00, 1, 0, 1, 1, 0},  // marker of a new block
      {0xFF, 8, 0, 1, 1, 0},  // rate
      {0xFF, 1, 4, 1, 1, 0},  // parity
      {0xFF, 1, 0, 2, 1, 0},  // key mode
      {0xFF, 1, 0, 1, 2, 0},  // beep flag
  };
  for (const Bytes& block : bad) {
    SCOPED_TRACE(::testing::PrintToString(block));
    const Registers out = program(block);
    EXPECT_EQ(out.ax, 0x0065) << "65h with AH = 0";
    // The port routines make the block before they check the values, so the first refusal already
    // leaves one behind, and later rounds find it still all fill.
    EXPECT_EQ(params(port()), Bytes(16, fill)) << "the block exists, untouched";
  }
}

TEST_P(PortSetupTest, ProgramEntryPassesAnAllocationErrorOn) {
  machine_.os().fail_allocations(no_memory);
  // The values are valid, so the allocation is the only thing that can fail; its error code must
  // arrive in AL unchanged.
  EXPECT_EQ(program({0xFF, 1, 0, 1, 1, 0}).al(), no_memory);
  EXPECT_EQ(machine_.os().port_params_segment(port()), 0) << "the word stays 0";
}

TEST_P(PortSetupTest, BasicEntryStoresFourArgumentsAndOptionalTerminator) {
  using A = BasicArgument;
  // BASIC passes rate, parity, key mode and beep flag; the routine adds the FFh marker itself, so
  // 2, 3, 0, 1 is stored as FF 02 03 00 01.
  BasicResult r = basic({A::number(2), A::number(3), A::number(0), A::number(1)});
  EXPECT_TRUE(r.returned);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.stack_released);
  EXPECT_EQ(r.arguments_fetched, 4u);
  Bytes p = params(port());
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0xFF, 2, 3, 0, 1, 0})) << "no fifth argument: terminator 0";

  // The fifth argument is a string whose character becomes byte 5, here 0Dh. The block from the
  // first call is reused.
  r = basic({A::number(7), A::number(1), A::number(1), A::number(0), A::text("\r")});
  EXPECT_TRUE(r.returned);
  EXPECT_TRUE(r.stack_released);
  p = params(port());
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0xFF, 7, 1, 1, 0, 0x0D}));
  EXPECT_EQ(allocations(), 1u);
}

TEST_P(PortSetupTest, BasicEntryErrors) {
  using A = BasicArgument;
  struct Case {
    const char* what;
    std::vector<A> arguments;
    uint8_t error;
  };
  // A value out of range gives error 6, a fifth argument of the wrong kind error 2. The last case
  // has both faults and expects 2, so the kind must be checked before the values are judged.
  const Case cases[] = {
      {"rate 8", {A::number(8), A::number(0), A::number(1), A::number(1)}, 6},
      {"parity 4", {A::number(1), A::number(4), A::number(1), A::number(1)}, 6},
      {"key mode 2", {A::number(1), A::number(0), A::number(2), A::number(1)}, 6},
      {"beep 300", {A::number(1), A::number(0), A::number(1), A::number(300)}, 6},
      {"fifth a number", {A::number(1), A::number(0), A::number(1), A::number(1), A::number(13)}, 2},
      {"fifth with bit 3", {A::number(1), A::number(0), A::number(1), A::number(1), A::of_kind(0x0C, "x")}, 2},
      {"rate 8, fifth a number", {A::number(8), A::number(0), A::number(1), A::number(1), A::number(13)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BasicResult r = basic(c.arguments);
    // A refused call leaves through the error service and does not come back to its caller.
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.stack_released) << "the routine releases its block before the error service";
    EXPECT_EQ(params(port()), Bytes(16, fill));
  }
}

TEST_P(PortSetupTest, BasicEntryAllocationFailureIsError8) {
  machine_.os().fail_allocations(no_memory);
  const BasicResult r = basic({BasicArgument::number(1), BasicArgument::number(0), BasicArgument::number(1),
                               BasicArgument::number(1)});
  // BASIC gets its own error number here, where the program entry hands on the allocator's code.
  EXPECT_EQ(r.error, 8);
  EXPECT_TRUE(r.stack_released);
  EXPECT_EQ(r.arguments_fetched, 0u) << "the block is made before any argument is fetched";
  EXPECT_EQ(machine_.os().port_params_segment(port()), 0);
}

// The names are spelled out because GoogleTest allows no dot in a test name, which rules out the
// file names.
INSTANTIATE_TEST_SUITE_P(BothPorts, PortSetupTest,
                         ::testing::Values(SetupImage{"SERSETUP.EXE", 1}, SetupImage{"BARSETUP.EXE", 2}),
                         [](const auto& info) { return std::string(info.param.port == 1 ? "Serial" : "Barcode"); });

// ---------------------------------------------------------------------------
// Protocol set-up

class ProtocolSetupTest : public SetupTest {
 protected:
  void SetUp() override { install("PROSETUP.EXE"); }
};

TEST_F(ProtocolSetupTest, ProgramEntryWritesOnlyBytes8And9OfTheGivenPort) {
  // The three bytes are marker, protocol value and port number, so this stores value 1 for port 2.
  EXPECT_EQ(program({0xFF, 0x01, 0x02}).ax, 0x0000);
  Bytes expected(16, fill);
  expected[8] = 0xFF;
  expected[9] = 0x01;
  EXPECT_EQ(params(2), expected) << "a new block: the other bytes as the allocation left them";
  EXPECT_TRUE(params(1).empty());

  // An existing block of port 1 keeps its port bytes.
  SetupTest::install("SERSETUP.EXE");
  EXPECT_EQ(program({0xFF, 7, 3, 1, 1, 0x0D}).al(), ok);
  SetupTest::install("PROSETUP.EXE");
  EXPECT_EQ(program({0xFF, 0x00, 0x01}).al(), ok);
  expected = Bytes(16, fill);
  const Bytes port_bytes = {0xFF, 7, 3, 1, 1, 0x0D};
  std::copy(port_bytes.begin(), port_bytes.end(), expected.begin());
  expected[8] = 0xFF;
  expected[9] = 0x00;
  EXPECT_EQ(params(1), expected);
}

TEST_F(ProtocolSetupTest, ProgramEntryChecksBeforeItAllocates) {
  // In turn: port 3, port 0, a wrong marker and a protocol value of 2. Ports 1 and 2 and values 0
  // and 1 are accepted.
  const Bytes bad[] = {{0xFF, 1, 3}, {0xFF, 1, 0}, {0xFE, 1, 1}, {0xFF, 2, 1}};
  for (const Bytes& block : bad) {
    SCOPED_TRACE(::testing::PrintToString(block));
    EXPECT_EQ(program(block).ax, 0x0065);
  }
  // Unlike the port set-ups, this routine refuses bad input before it asks for memory.
  EXPECT_EQ(allocations(), 0u);
  machine_.os().fail_allocations(no_memory);
  EXPECT_EQ(program({0xFF, 0, 1}).al(), no_memory);
  EXPECT_EQ(machine_.os().port_params_segment(1), 0);
}

TEST_F(ProtocolSetupTest, BasicEntry) {
  using A = BasicArgument;
  // The protocol value comes first and the port second, the same order as in the program's block.
  BasicResult r = basic({A::number(1), A::number(2)});
  EXPECT_TRUE(r.returned);
  EXPECT_TRUE(r.stack_released);
  EXPECT_EQ(params(2)[8], 0xFF);
  EXPECT_EQ(params(2)[9], 0x01);

  for (const auto& args : {std::vector<A>{A::number(2), A::number(1)}, std::vector<A>{A::number(0), A::number(3)}}) {
    r = basic(args);
    EXPECT_EQ(r.error, 6);
    EXPECT_TRUE(r.stack_released);
  }
  EXPECT_TRUE(params(1).empty()) << "a refused block allocates nothing";

  // Port 1 has no block yet, so this call has to allocate; port 2 got its block above and would
  // not show the failure.
  machine_.os().fail_allocations(no_memory);
  r = basic({A::number(0), A::number(1)});
  EXPECT_EQ(r.error, 8);
  EXPECT_TRUE(r.stack_released);
  EXPECT_EQ(basic({A::number(2), A::number(1)}).error, 6) << "the values are checked before the block is made";
}

}  // namespace
}  // namespace kit::handheld
