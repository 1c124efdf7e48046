// serial-handler (HNSP.EXE) as machine code in the handheld simulator, used
// through its entries as an application uses it, against a scripted partner
// on the serial line.

#include "platform/handheld/exe_image.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kit::handheld {
namespace {

namespace L = layout;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t ok = 0x00;
constexpr uint8_t invalid = 0x65;
constexpr uint8_t no_syos = 0x67;
constexpr uint8_t terminator_arrived = 0x74;
constexpr uint8_t end_of_message = 0x75;
constexpr uint8_t event_0 = 0x76;
constexpr uint8_t event_4 = 0x77;
constexpr uint8_t timed_out = 0xC8;
constexpr uint8_t overflow = 0xC9;
constexpr uint8_t parity_error = 0xCA;
constexpr uint8_t overrun_error = 0xCB;
constexpr uint8_t framing_error = 0xCD;
constexpr uint8_t framing_and_parity = 0xCE;
constexpr uint8_t tx_not_ready = 0xDA;

constexpr uint16_t data_index_write = 0x08, data_index_read = 0x0A, data_key_mode = 0x05;
constexpr uint16_t buffer_start = 0x1E, buffer_end = 0x11D;

const Bytes& image() {
  static const Bytes code = [] {
    const char* build = std::getenv("KIT_BUILD_DIR");
    if (!build) throw std::runtime_error("KIT_BUILD_DIR is not set");
    return exe_load_module(read_binary_file(std::string(build) + "/bin/HNSP.EXE"));
  }();
  return code;
}

uint16_t word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class SerialHandlerTest : public ::testing::Test {
 protected:
  SerialHandlerTest() : segment_(m_.os().install_file("HNSP", 'H', image())), sp_(m_, segment_, 1) {}

  // Opens port 1 with a parameter block of these six bytes (none: the
  // handler makes one with its defaults).
  void open(std::optional<Bytes> params = std::nullopt) {
    if (params) write_params(*params);
    const EntryResult r = sp_.open();
    ASSERT_EQ(r.status, ok);
    ASSERT_EQ(r.registers.cx, sp_.data_segment());
  }
  void write_params(const Bytes& params) {
    Bytes block = params;
    block.resize(16, 0);
    const uint16_t segment = 0x4E00;
    m_.cpu().write_bytes(cpu::SegOff{segment, 0}, block);
    m_.cpu().write16(cpu::SegOff{L::system_data, 2}, segment);
  }
  uint8_t data8(uint16_t offset) { return m_.cpu().read8(cpu::SegOff{sp_.data_segment(), offset}); }
  uint16_t data16(uint16_t offset) { return m_.cpu().read16(cpu::SegOff{sp_.data_segment(), offset}); }
  uint16_t params_word() { return m_.cpu().read16(cpu::SegOff{L::system_data, 2}); }
  uint32_t vector_53() { return m_.cpu().read16(0x53 * 4) | uint32_t{m_.cpu().read16(0x53 * 4 + 2)} << 16; }
  // The partner sends a message once the handheld listens.
  void partner_sends(const Bytes& message) {
    m_.serial().wait_until_listening();
    m_.serial().send(message);
  }

  Machine m_;
  uint16_t segment_;
  HandlerClient sp_;
};

// ---------------------------------------------------------------------------
// Image

TEST(SerialHandlerImage, HeaderEntryTableNoticeAndSyos) {
  const Bytes& code = image();
  EXPECT_EQ(word(code, 0), code.size()) << "word 0 is the true length";
  EXPECT_EQ(std::string(code.begin() + 2, code.begin() + 4), "SP");
  EXPECT_EQ(word(code, 4), 0x0100);
  EXPECT_EQ(code[6], 0xEB);
  EXPECT_EQ(code[8], 0x90);
  for (unsigned offset = 9; offset < 0x24; offset += 3) EXPECT_EQ(code[offset], 0xE9) << offset;
  const std::string notice(code.begin() + 0x24, code.begin() + 0x4A);
  EXPECT_EQ(notice.find('\0'), std::string::npos);
  EXPECT_EQ(std::string(code.begin() + 0x4A, code.begin() + 0x4E), "SYOS");
}

// ---------------------------------------------------------------------------
// Open and close

TEST_F(SerialHandlerTest, OpenMakesTheParameterBlockWithDefaultsAndTakesThePort) {
  m_.os().set_allocation_fill(0x00);
  const uint32_t old_vector = vector_53();
  const EntryResult r = sp_.open();
  ASSERT_EQ(r.status, ok);
  const uint16_t data = sp_.data_segment();
  EXPECT_EQ(r.registers.cx, data);
  const Bytes params = m_.os().port_params(1);
  EXPECT_EQ(Bytes(params.begin(), params.begin() + 6), (Bytes{0xFF, 1, 0, 1, 1, 0}));
  const auto& blocks = m_.os().blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].paras, 1);
  EXPECT_EQ(blocks[0].owner, 0);
  EXPECT_EQ(blocks[1].paras, 0x12);
  EXPECT_EQ(blocks[1].owner, 1);
  EXPECT_EQ(data16(0), m_.os().port_params_segment(1));
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 2}, 6), (Bytes{0xFF, 1, 0, 1, 1, 0}));
  EXPECT_EQ(data16(data_index_write), buffer_start);
  EXPECT_EQ(data16(data_index_read), buffer_start);
  EXPECT_EQ(m_.cpu().read16(cpu::SegOff{data, 0x0F}) | uint32_t{m_.cpu().read16(cpu::SegOff{data, 0x11})} << 16,
            old_vector);
  EXPECT_EQ(vector_53() >> 16, segment_);
  const uint16_t syos = m_.os().syos_segment();
  EXPECT_EQ(m_.cpu().read_bytes(cpu::SegOff{data, 0x14}, 8),
            (Bytes{8, 0, uint8_t(syos), uint8_t(syos >> 8), 0, 0, uint8_t(syos), uint8_t(syos >> 8)}));
  EXPECT_EQ(m_.os().shadow_port_00() & ports::irq_serial, 0);
  EXPECT_TRUE(m_.peripheral().serial_on());
  EXPECT_EQ(m_.rate().code(), 1u);
}

TEST_F(SerialHandlerTest, IdentifyAndTheOtherSubfunctions) {
  open();
  EntryResult r = sp_.control(0);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 0x5053);
  EXPECT_EQ(r.registers.dx, 0x0100);
  EXPECT_EQ(r.registers.bx, 'O' | 'V' << 8);
  r = sp_.control(1);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.es, sp_.data_segment());
  EXPECT_EQ(r.registers.dx, 2);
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
  ReadResult r = sp_.read(10);
  EXPECT_EQ(r.status, end_of_message);
  EXPECT_EQ(r.bytes, text("HELLO"));
  EXPECT_TRUE(r.guard_intact);
  EXPECT_EQ(data16(data_index_write), buffer_start) << "emptied";

  partner_sends(text("ABCDEFG"));
  r = sp_.read(3);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("ABC"));
  r = sp_.read(4);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("DEFG")) << "exactly the rest";
  partner_sends(text("XY"));
  r = sp_.read(2);
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.bytes, text("XY")) << "a new reception";
  EXPECT_EQ(params_word(), data16(0)) << "the parameter block's segment is back";
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(SerialHandlerTest, WriteSendsTheBytes) {
  open();
  const EntryResult r = sp_.write(text("AB\x01"));
  EXPECT_EQ(r.status, ok);
  EXPECT_EQ(r.registers.cx, 3);
  EXPECT_EQ(m_.serial().received_bytes(), text("AB\x01"));
}

}  // namespace
}  // namespace kit::handheld
