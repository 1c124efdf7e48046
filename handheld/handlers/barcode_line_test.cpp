// The bar-code port's own routines as machine code in the handheld
// simulator, against the scripted reader: a probe image includes
// handheld.inc, mechanics.inc and barcode_line.inc and offers each routine
// as a far-callable stub; the bit receiver sits on vector 52h as in a read.

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kit::handheld {
namespace {

namespace L = layout;
using Bytes = std::vector<uint8_t>;

// Stub offsets: each stub is "call routine / retf", 4 bytes; the receiver's
// is a near jump to it, the vector's target.
enum Stub : uint16_t {
  line_idle_wait = 0,
  quiet_wait = 4,
  tick_service = 8,
  store_bit_time = 12,
  closing_step = 16,
  receiver = 20,
};

constexpr uint16_t data_segment = 0x6000;  // the handler data segment of a read
constexpr uint16_t buffer = 0x1E;
constexpr uint16_t buffer_full = buffer + 255;
constexpr uint8_t guard = 0xA5;

std::string probe_source() {
  const std::string dir = HANDHELD_INCLUDE_DIR "/";
  std::string text = "%include \"" + dir + "handheld.inc\"\n        IMAGE_BEGIN\n";
  for (const char* routine : {"line_idle_wait", "quiet_wait", "tick_service", "store_bit_time", "closing_step"}) {
    text += std::string("        call ") + routine + "\n        retf\n";
  }
  text += "        jmp near bit_receiver\n        nop\n";
  text += "bit_time_table: dw 0FFFCh, 0FFF8h, 0FFF0h, 0FFE0h, 0FFC0h, 0FF80h, 0FF00h\n";
  text += "%include \"" + dir + "mechanics.inc\"\n%include \"" + dir + "barcode_line.inc\"\n        IMAGE_END\n";
  return text;
}

class BarcodeLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const Bytes image = exe_load_module(cpu::assemble(probe_source()));
    segment_ = machine_.os().install_file("PROB", 'A', image);
    reset();
  }
  // A fresh handler data segment in word 4, the receiver on vector 52h.
  void reset() {
    Bytes data(0x120, guard);
    data[0x08] = buffer;  // write index
    data[0x09] = 0;
    data[0x0C] = 0;  // status
    machine_.cpu().write_bytes(cpu::SegOff{data_segment, 0}, data);
    machine_.cpu().write16(sysdata(4), data_segment);
    machine_.cpu().write16(ports::irq_vector_base * 4 + 2 * 4, receiver);
    machine_.cpu().write16(ports::irq_vector_base * 4 + 2 * 4 + 2, segment_);
  }

  Registers call(Stub stub, Registers in = {}) {
    in.ds = data_segment;
    return machine_.far_call(segment_, stub, in);
  }
  uint32_t sysdata(uint16_t offset) { return cpu::SegOff{L::system_data, offset}.linear(); }
  void set_rate(unsigned code) { ASSERT_EQ(call(store_bit_time, Registers{.ax = uint16_t(code)}).al(), 0); }
  // The port on, only the edge interrupt let through, as during a reception.
  void listen() {
    machine_.peripheral().write(ports::peripheral, ports::periph_barcode_on);
    machine_.irq().write(ports::irq, 0xF4);
  }
  // One stretch of idle time: idle() starts the idle loop afresh, so it
  // must not end inside the receiver.
  void idle_for_chars(size_t chars, unsigned code) { machine_.idle((chars * 10 + 12) * bit(code) * 11 / 10); }
  uint16_t write_index() { return machine_.cpu().read16(cpu::SegOff{data_segment, 0x08}); }
  uint8_t status() { return machine_.cpu().read8(cpu::SegOff{data_segment, 0x0C}); }
  Bytes received() {
    return machine_.cpu().read_bytes(cpu::SegOff{data_segment, buffer}, write_index() - buffer);
  }
  // Everything but the write index, the status and the bytes received is
  // still the guard pattern.
  void expect_guards_intact() {
    const Bytes data = machine_.cpu().read_bytes(cpu::SegOff{data_segment, 0}, 0x120);
    for (unsigned i = 0; i < data.size(); ++i) {
      if (i == 0x08 || i == 0x09 || i == 0x0C || (i >= buffer && i < write_index())) continue;
      ASSERT_EQ(data[i], guard) << "byte " << i << " of the data segment";
    }
  }
  Instructions bit(unsigned code) { return machine_.timing().barcode_bit(code); }

  // Scans `bytes` at a rate code with the reader's clock off by `error` and
  // `jitter` on every edge; true when the receiver stored them unchanged
  // and without a framing error.
  bool decodes(unsigned code, double error, double jitter, const Bytes& bytes) {
    reset();
    set_rate(code);
    listen();
    machine_.scanner().scan(bytes, ScanTiming{bit(code), error, jitter});
    idle_for_chars(bytes.size(), code);
    EXPECT_TRUE(machine_.scanner().idle());
    return received() == bytes && status() == 0;
  }

  Machine machine_;
  uint16_t segment_ = 0;
};

const Bytes patterns = {0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x7E, 0x81, 0x0F, 0xF0, 'B', 'C'};

TEST_F(BarcodeLineTest, EveryRateCodeDecodesBackToBackCharacters) {
  for (unsigned code = 1; code <= 7; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(decodes(code, 0, 0, patterns)) << "received " << received().size() << " status " << int(status());
    expect_guards_intact();
    EXPECT_EQ(machine_.cpu().read16(sysdata(0)), uint16_t(0x10000 - (4u << (code - 1))));
  }
}

TEST_F(BarcodeLineTest, RateCodesOutsideOneToSevenStoreNothing) {
  machine_.cpu().write16(sysdata(0), 0x1234);
  for (unsigned code : {0u, 8u, 0xFFu}) EXPECT_EQ(call(store_bit_time, Registers{.ax = uint16_t(code)}).al(), 0x65);
  EXPECT_EQ(machine_.cpu().read16(sysdata(0)), 0x1234);
}

// How far a reader's clock may be off, fast or slow, with no jitter and with
// a jitter of 5 % on every edge, at every rate code.
constexpr double tolerance = 0.04;
constexpr double tolerance_jittered = 0.02;

TEST_F(BarcodeLineTest, AReaderOffByTheStatedFractionStillDecodes) {
  std::mt19937 random(12);
  for (unsigned code = 1; code <= 7; ++code) {
    for (double error : {-tolerance, tolerance}) {
      SCOPED_TRACE(testing::Message() << "rate " << code << " error " << error);
      EXPECT_TRUE(decodes(code, error, 0, patterns));
    }
    for (double error : {-tolerance_jittered, tolerance_jittered}) {
      SCOPED_TRACE(testing::Message() << "rate " << code << " error " << error << " jittered");
      machine_.scanner().seed(random());
      EXPECT_TRUE(decodes(code, error, 0.05, patterns));
    }
  }
}

}  // namespace
}  // namespace kit::handheld
