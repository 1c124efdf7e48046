// The protocol handler against a scripted lower handler: a small image
// installed as "HNSP" and "HNBC" that logs every call it gets (registers and
// frame) and answers as its script says, including answers the real port
// handlers never give. What the protocol handler does on top of the real
// handlers is tested end to end in tests/protocol_handler_test.cpp.

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kit::handheld {
namespace {

using Bytes = std::vector<uint8_t>;

// The same segment is written as SCRIPT equ 4000h in the assembly source below, so the two must
// change together. Every offset the fixture pokes or reads there must also match the layout the
// image uses.
constexpr uint16_t script_segment = 0x4000;  // the scripted handler's script and log
constexpr uint16_t caller_segment = 0x3000;  // the caller's open text and buffers
// A record starts at 200h + 16 * call number, so the third call since the count was zeroed is at
// 220h. The image does not check for a full log.
constexpr uint16_t log_at = 0x200;
// The status table begins at 20h, so an answer has room for 16 bytes; a longer one would overwrite
// the statuses of the entries.
constexpr uint16_t bytes_at = 0x10;

// Script block (4000:0000): 00 calls logged; 03 frame CX a read or write
// answers; 05 bytes a read stores at ES:BX and in its buffer; 07 the
// key-mode copy a read leaves; 08 and 0A the read and write index a read
// leaves (offsets into the buffer); 20h + entry number the status of each
// entry; 10h the bytes a read stores. Log from 200h, 16 bytes a call:
// entry offset, AX, frame BX, CX, DX, ES, DS, the byte at frame ES:BX.
std::string scripted_handler_source() {
  // Each entry stub puts its number in DI and joins "handle", which logs the call first, so a call
  // that answers with an error is in the log too. The logged entry is 3 * number + 6: number 3,
  // the write, gives 0Fh. The status is then loaded into BL and has to survive until "done" moves
  // it to AL, which is why open saves BX around int 1Ah. Open does its work whatever status is
  // scripted. Read runs on into write on purpose, as both answer frame CX from the script.
  return std::string("%include \"") + HANDHELD_INCLUDE_DIR + R"(/handheld.inc"
SCRIPT  equ     4000h
        IMAGE_BEGIN
        HANDLER_HEADER 'SP', e0, e1, e2, e3, e4, e5, e6, e7, e8, e9
%assign i 0
%rep 10
e %+ i: mov     di, i
        jmp     handle
%assign i i+1
%endrep
; DS = own data, ES = the script from here on.
handle:
        mov     si, SCRIPT
        mov     es, si
        mov     si, [es:0]
        inc     word [es:0]
        mov     cl, 4
        shl     si, cl
        add     si, 200h
        mov     cx, di
        add     cx, di
        add     cx, di
        add     cx, 6
        mov     [es:si], cx
        mov     [es:si+2], ax
        mov     cx, [bp+frame.bx]
        mov     [es:si+4], cx
        mov     cx, [bp+frame.cx]
        mov     [es:si+6], cx
        mov     cx, [bp+frame.dx]
        mov     [es:si+8], cx
        mov     cx, [bp+frame.es]
        mov     [es:si+10], cx
        mov     [es:si+12], ds
        push    ds
        mov     ds, [bp+frame.es]
        mov     bx, [bp+frame.bx]
        mov     bl, [bx]
        pop     ds
        mov     [es:si+14], bl
        mov     bl, [es:di+20h]
        shl     di, 1
        jmp     [cs:table+di]
table:  dw      open, done, read, write, done, done, done, control, done, done
open:
        mov     ah, 0Bh
        push    bx
        mov     bx, 12h
        int     1Ah
        pop     bx
        mov     ds, cx
        mov     [bp+frame.cx], cx
        mov     word [2], 01FFh
        mov     word [4], 0100h
        mov     word [6], 0001h
        mov     word [8], port_handler_data.buffer
        mov     word [0Ah], port_handler_data.buffer
        jmp     done
read:
        push    ds
        push    ds
        pop     es
        mov     ax, SCRIPT
        mov     ds, ax
        mov     cx, [5]
        mov     si, 10h
        mov     di, port_handler_data.buffer
        cld
        rep     movsb
        mov     cx, [5]
        mov     si, 10h
        mov     es, [bp+frame.es]
        mov     di, [bp+frame.bx]
        rep     movsb
        mov     es, ax
        pop     ds
        mov     al, [es:7]
        mov     [port_handler_data.params + port_params.key_mode], al
        mov     ax, [es:8]
        add     ax, port_handler_data.buffer
        mov     [port_handler_data.read_index], ax
        mov     ax, [es:0Ah]
        add     ax, port_handler_data.buffer
        mov     [port_handler_data.write_index], ax
write:
        mov     ax, [es:3]
        mov     [bp+frame.cx], ax
        jmp     done
control:
        cmp     ah, 1
        jne     .set
        mov     [bp+frame.es], ds
        mov     word [bp+frame.dx], 2
        jmp     done
.set:
        cmp     ah, 2
        jne     done
        push    ds
        pop     es
        mov     di, 2
        mov     ds, [bp+frame.es]
        mov     si, [bp+frame.dx]
        mov     cx, 6
        rep     movsb
done:
        mov     al, bl
        retf
        IMAGE_END
)";
}

Bytes protocol_image() {
  // The image under test comes from the build directory, so HNWN.EXE must be built before the
  // tests run. Without the variable the exception stops SetUp, and the test fails with that
  // message.
  const char* build = std::getenv("KIT_BUILD_DIR");
  if (!build) throw std::runtime_error("KIT_BUILD_DIR is not set");
  return exe_load_module(read_binary_file(std::string(build) + "/bin/HNWN.EXE"));
}

// Entry numbers of the script's status table.
enum Entry : uint8_t { open_entry, close_entry, read_entry, write_entry, control_entry = 7 };

// The fields are in the order of the log record, because log() fills them by position. The entry
// is the offset called (0Fh for a write), not a number of the Entry enum.
struct LowerCall {
  uint16_t entry, ax, bx, cx, dx, es, ds;
  uint8_t byte;  // at frame ES:BX
};

constexpr uint16_t text_at = 0x0000;
// The buffer shares a segment with the open text, which must therefore end, with its zero byte,
// below 400h.
constexpr uint16_t buffer_at = 0x0400;

// Fixture with the protocol handler installed above the scripted one on a new machine for each
// test. A test scripts the answers with set_status(), answer_count() and answer_read(), calls
// open(), then write() or call(), and looks at the log and the data segments. open() has to come
// first, since the other calls take their port and data segment from it.
class ProtocolOverScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the assembler runs once for the whole test program; each new machine gets the
    // same image installed again.
    static const Bytes lower = exe_load_module(cpu::assemble(scripted_handler_source()));
    static const Bytes wn = protocol_image();
    lower_ = os().install_file("HNSP", 'H', lower);
    // The same image under the second name: a difference between the ports in the tests is then
    // the protocol handler's doing, not that of the lower handler.
    os().install_file("HNBC", 'H', lower);
    wn_ = os().install_file("HNWN", 'H', wn);
    // One byte taken is the normal answer to a lower write here, as the protocol handler passes
    // bytes down one at a time. Tests of reads and failures replace it.
    answer_count(1);
  }
  HandheldSystem& os() { return machine_.os(); }
  cpu::Cpu& cpu() { return machine_.cpu(); }
  // The index is the entry number, not its offset: control is number 7, so its status is at 27h. A
  // status stays in force until it is set again.
  void set_status(Entry e, uint8_t status) { cpu().write8(cpu::SegOff{script_segment, uint16_t(0x20 + e)}.linear(), status); }
  void answer_count(uint16_t cx) { cpu().write16(cpu::SegOff{script_segment, 3}.linear(), cx); }
  // What the next lower read stores and leaves.
  void answer_read(const Bytes& bytes, uint16_t cx, uint16_t read_index, uint16_t write_index, uint8_t key_mode = 1) {
    cpu().write_bytes(cpu::SegOff{script_segment, bytes_at}, bytes);
    cpu().write16(cpu::SegOff{script_segment, 5}.linear(), uint16_t(bytes.size()));
    // The count answered is separate from the number of bytes stored, so that a test can make the
    // lower handler claim more than it delivered.
    answer_count(cx);
    cpu().write8(cpu::SegOff{script_segment, 7}.linear(), key_mode);
    cpu().write16(cpu::SegOff{script_segment, 8}.linear(), read_index);
    cpu().write16(cpu::SegOff{script_segment, 0x0A}.linear(), write_index);
  }
  // Decodes the records from the first call after the last forget_calls() up to the count the
  // image keeps at offset 0.
  std::vector<LowerCall> log() {
    std::vector<LowerCall> calls;
    const uint16_t n = cpu().read16(cpu::SegOff{script_segment, 0}.linear());
    for (uint16_t i = 0; i < n; ++i) {
      auto w = [&](unsigned k) { return cpu().read16(cpu::SegOff{script_segment, uint16_t(log_at + 16 * i + k)}.linear()); };
      // The image writes only the low byte of the last word, so the upper half is dropped.
      calls.push_back({w(0), w(2), w(4), w(6), w(8), w(10), w(12), uint8_t(w(14))});
    }
    return calls;
  }
  // Takes the entry offset, such as 0x1B for control, and keeps the order of the calls.
  std::vector<LowerCall> calls_to(uint16_t entry) {
    std::vector<LowerCall> out;
    for (const LowerCall& c : log()) if (c.entry == entry) out.push_back(c);
    return out;
  }
  // Only the count is zeroed: later calls write over the old records, and the scripted statuses
  // and answers stay as they are.
  void forget_calls() { cpu().write16(cpu::SegOff{script_segment, 0}.linear(), 0); }

  // Remembers the port for the later helpers and calls entry 06h with ES:BX at the zero-terminated
  // text. DS is not given, as there is no data segment before the open.
  EntryResult open(uint8_t port, const std::string& text) {
    port_ = port;
    cpu().write_bytes(cpu::SegOff{caller_segment, text_at}, Bytes(text.begin(), text.end()));
    cpu().write8(cpu::SegOff{caller_segment, uint16_t(text_at + text.size())}.linear(), 0);
    return machine_.call_entry(wn_, 0x06, {.ax = port, .bx = text_at, .es = caller_segment});
  }
  // Read from the port table on every use, so it follows a close and a new open. A test that needs
  // the old segment after a close must save it first.
  uint16_t data() { return os().port_entry_word(port_, 5); }
  uint8_t data_byte(uint16_t offset) { return cpu().read8(cpu::SegOff{data(), offset}.linear()); }
  uint16_t state() { return cpu().read16(cpu::SegOff{data(), 5}.linear()); }
  EntryResult call(uint16_t entry, Registers in = {}) {
    // AL is always the port of the last open; the caller's AH is kept because it carries the
    // subfunction of a control call.
    in.ax = uint16_t((in.ax & 0xFF00) | port_);
    in.ds = data();
    return machine_.call_entry(wn_, entry, in);
  }
  EntryResult write(const Bytes& bytes) {
    cpu().write_bytes(cpu::SegOff{caller_segment, buffer_at}, bytes);
    return call(0x0F, {.bx = buffer_at, .cx = uint16_t(bytes.size()), .es = caller_segment});
  }
  Bytes caller_bytes(size_t n) { return cpu().read_bytes(cpu::SegOff{caller_segment, buffer_at}, n); }
  // The bytes passed down by lower writes since the last forget_calls().
  Bytes passed_down() {
    // The log holds just the first byte of a lower write, so this is the whole output only while
    // each write passes down a single byte.
    Bytes b;
    for (const LowerCall& c : calls_to(0x0F)) b.push_back(c.byte);
    return b;
  }

  Machine machine_;
  uint16_t lower_ = 0, wn_ = 0;
  uint8_t port_ = 1;
};

TEST_F(ProtocolOverScript, OpenOpensTheLowerHandlerAndPointsThePortTableAtIt) {
  const EntryResult r = open(1, "WN;  HNSP");
  ASSERT_EQ(r.status, 0x00);
  // In "WN;  HNSP" the semicolon is at 2 and two spaces follow, so the name starts at 5.
  EXPECT_EQ(r.registers.bx, text_at + 5) << "frame BX = the name text";
  // The scripted open puts its data segment in its own frame CX; the 0 shows that this does not
  // reach the caller.
  EXPECT_EQ(r.registers.cx, 0) << "the caller's CX is not changed";
  const std::vector<LowerCall> opens = calls_to(0x06);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].ax & 0xFF, 1);
  EXPECT_EQ(opens[0].bx, text_at + 5);
  EXPECT_EQ(opens[0].es, caller_segment);
  const uint16_t lower_data = os().port_entry_word(1, 0x0A);
  EXPECT_EQ(os().port_entry_word(1, 8), lower_);
  EXPECT_EQ(cpu().read16(cpu::SegOff{data(), 0}.linear()), lower_data);
  EXPECT_NE(data(), lower_data) << "word +5 holds the protocol handler's own segment again";
  EXPECT_EQ(data_byte(2), 1);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(data_byte(4), 0x01) << "the good-message beep taken over";
  // The scripted open sets byte 6 to 1, so a 0 here can only have been written after it.
  EXPECT_EQ(cpu().read8(cpu::SegOff{lower_data, 6}.linear()), 0) << "and the lower handler's copy cleared";
}

TEST_F(ProtocolOverScript, PassedEntriesGiveTheCallerOnlyTheLowerStatus) {
  ASSERT_EQ(open(2, ";HNBC").status, 0);
  const uint16_t lower_data = os().port_entry_word(2, 0x0A);
  set_status(control_entry, 0x42);
  forget_calls();
  // A different value in each register shows up any that are swapped or lost. Subfunction 1 is
  // chosen because the scripted handler answers it by changing ES and DX in its frame.
  const Registers in{.ax = 0x0100, .bx = 0x1111, .cx = 0x2222, .dx = 0x3333, .si = 0x4444, .di = 0x5555, .es = 0x6666};
  const EntryResult r = call(0x1B, in);
  EXPECT_EQ(r.status, 0x42);
  EXPECT_EQ(r.registers.dx, 0x3333) << "the lower handler's frame is its own";
  EXPECT_EQ(r.registers.es, 0x6666);
  const std::vector<LowerCall> calls = log();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].entry, 0x1B);
  EXPECT_EQ(calls[0].ax, 0x0102) << "AH as the caller's, AL = the port";
  EXPECT_EQ(calls[0].ds, lower_data);
  EXPECT_EQ(calls[0].bx, 0x1111);
  EXPECT_EQ(calls[0].dx, 0x3333);
  EXPECT_EQ(calls[0].es, 0x6666);
  // Entries 4, 5, 8 and 9, by offset = 3 * number + 6.
  for (uint16_t entry : {0x12, 0x15, 0x1E, 0x21}) {
    forget_calls();
    EXPECT_EQ(call(entry).status, 0);
    EXPECT_EQ(calls_to(entry).size(), 1u) << entry;
  }
  forget_calls();
  EXPECT_EQ(call(0x18).status, 0);
  EXPECT_TRUE(log().empty()) << "entry 6 is answered by the protocol handler";
}

TEST_F(ProtocolOverScript, AFailedLowerOpenLeavesThePortTableEntryPointingAtNoHandler) {
  // The scripted open still allocates a segment and returns it in CX, so the zeros below show that
  // the status decides, not the CX that came back.
  set_status(open_entry, 0x67);
  EXPECT_EQ(open(1, ";HNSP").status, 0x67);
  EXPECT_EQ(os().port_entry_word(1, 8), 0);
  EXPECT_EQ(os().port_entry_word(1, 0x0A), 0);
  EXPECT_EQ(cpu().read8(cpu::SegOff{data(), 2}.linear()), 1) << "word +5 holds the protocol handler's segment";
}

TEST_F(ProtocolOverScript, CloseClosesTheLowerHandlerAndClearsThePortTableEntry) {
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  // Saved now, because the port table may no longer lead to it after the close.
  const uint16_t wn_data = data();
  set_status(close_entry, 0x00);
  EXPECT_EQ(call(0x09).status, 0);
  EXPECT_EQ(calls_to(0x09).size(), 1u);
  EXPECT_EQ(os().port_entry_word(1, 8), 0);
  EXPECT_EQ(os().port_entry_word(1, 0x0A), 0);
  // The scripted close frees nothing, so the lower handler's block is still in the list; only the
  // protocol handler's own segment must be gone.
  for (const MemoryBlock& b : os().blocks()) EXPECT_NE(b.segment, wn_data) << "the data segment is freed";
  // A lower close that fails gives its status; the free's result else.
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  set_status(close_entry, 0xDA);
  EXPECT_EQ(call(0x09).status, 0xDA);
}

TEST_F(ProtocolOverScript, AReadNeverCopiesMoreThanTheCallerAskedOrTheReadBufferHolds) {
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  const Bytes message{'A', 'B', 'C', 'D', 'E', 'F'};
  // The fill is longer than the largest count asked for, 500, so a byte copied too far replaces an
  // A5h.
  cpu().write_bytes(cpu::SegOff{caller_segment, buffer_at}, Bytes(600, 0xA5));
  // The lower handler claims more bytes than it was asked for.
  answer_read(message, 1000, 6, 6);
  EntryResult r = call(0x0C, {.bx = buffer_at, .cx = 4, .es = caller_segment});
  EXPECT_EQ(r.registers.cx, 4);
  EXPECT_EQ(caller_bytes(5), (Bytes{'A', 'B', 'C', 'D', 0xA5}));
  r = call(0x0C, {.bx = buffer_at, .cx = 500, .es = caller_segment});
  // Of 1000 claimed, 500 asked for and 255 that the read buffer holds, the smallest wins. In the
  // first read it was the caller's 4.
  EXPECT_EQ(r.registers.cx, 255);
  EXPECT_EQ(caller_bytes(256)[255], 0xA5);
  const std::vector<LowerCall> reads = calls_to(0x0C);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[1].cx, 500) << "the caller's count goes down as it is";
  EXPECT_EQ(reads[1].es, data());
  EXPECT_EQ(reads[1].bx, 9) << "into the read buffer";
}

// ---------------------------------------------------------------------------
// The escape state machine, byte by byte, over the scripted handler: what
// goes down, what the actions ask of the lower handler, the state after.

struct EscapeCase {
  const char* name;
  uint8_t port;
  std::string bytes;
  uint8_t status;
  std::string passed;      // bytes passed down one at a time
  // Differs from the bytes written only where a sequence is rejected: the letter that ended it is
  // replaced by a zero byte.
  std::string buffer;      // the caller's buffer afterwards
  uint16_t state;          // afterwards: 0 idle, 1 escape, 2 dash, 3 parameter
  int rate, parity;        // set through control 2, or -1 for none
  bool reply_mode;         // control 80h passed down
  // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
  // struct.
  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

// Expected texts with a zero byte are built with an explicit length, or they would end there: ESC
// - y 7 and the zero make 5. After a rejection nothing more is passed down, so the AB in
// "rejected_rate" stays in the buffer only. An upper-case P or S ends the sequence in state 0,
// while an accepted lower-case one stays in state 3 for a further number. Port 2 acts on the
// sequence but passes down only the bytes around it.
const EscapeCase escape_cases[] = {
    {"plain", 1, "AB", 0, "AB", "AB", 0, -1, -1, false},
    {"set_port_12P", 1, "\x1B-y12P", 0, "\x1B-y12P", "\x1B-y12P", 0, 3, 0, false},
    {"set_port_parity", 1, "\x1B-y44P", 0, "\x1B-y44P", "\x1B-y44P", 0, 3, 2, false},
    {"rejected_rate", 1, "\x1B-y7pAB", 0x65, std::string("\x1B-y7\0", 5), std::string("\x1B-y7\0AB", 7), 3, -1, -1,
     false},
    {"number_300", 1, "\x1B-y300P", 0, "\x1B-y300P", "\x1B-y300P", 0, -1, -1, false},
    {"number_255", 1, "\x1B-y255P", 0x65, std::string("\x1B-y255\0", 7), std::string("\x1B-y255\0", 7), 0, -1, -1,
     false},
    {"letter_before_digit", 1, "\x1B-yP", 0, "\x1B-yP", "\x1B-yP", 0, -1, -1, false},
    {"lower_case_chains", 1, "\x1B-y12p3P", 0, "\x1B-y12p3P", "\x1B-y12p3P", 0, 4, 0, false},
    {"escape_restarts", 1, "\x1B-\x1B-y12P", 0, "\x1B-\x1B-y12P", "\x1B-\x1B-y12P", 0, 3, 0, false},
    {"open_sequence", 1, "\x1B-y1", 0, "\x1B-y1", "\x1B-y1", 3, -1, -1, false},
    {"dash_only", 1, "\x1B-", 0, "\x1B-", "\x1B-", 2, -1, -1, false},
    {"other_letter", 1, "\x1B-y9q", 0, "\x1B-y9q", "\x1B-y9q", 3, -1, -1, false},
    {"other_byte", 1, "\x1B-y9!", 0, "\x1B-y9!", "\x1B-y9!", 0, -1, -1, false},
    {"reply_s1", 1, "\x1B-y1s", 0, "\x1B-y1s", "\x1B-y1s", 3, -1, -1, true},
    {"reply_S6", 1, "\x1B-y6S", 0, "\x1B-y6S", "\x1B-y6S", 0, -1, -1, true},
    {"reply_rejected_s4", 1, "\x1B-y4sAB", 0x65, std::string("\x1B-y4\0", 5), std::string("\x1B-y4\0AB", 7), 0, -1,
     -1, false},
    {"reply_rejected_s0", 1, "\x1B-y0S", 0x65, std::string("\x1B-y0\0", 5), std::string("\x1B-y0\0", 5), 0, -1, -1,
     false},
    {"reply_no_effect_s200", 1, "\x1B-y200s", 0, "\x1B-y200s", "\x1B-y200s", 3, -1, -1, false},
    {"port2_plain", 2, "AB", 0, "AB", "AB", 0, -1, -1, false},
    {"port2_sequence_not_passed", 2, "A\x1B-y12PB", 0, "AB", "A\x1B-y12PB", 0, 3, 0, false},
    {"port2_s_has_no_effect", 2, "\x1B-y4s", 0, "", "\x1B-y4s", 3, -1, -1, false},
};

class EscapeMachine : public ProtocolOverScript, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeMachine, PassesActsAndEndsInItsState) {
  const EscapeCase& c = GetParam();
  ASSERT_EQ(open(c.port, c.port == 1 ? ";HNSP" : ";HNBC").status, 0);
  // Drops what the open logged, so the counts below are of the write alone.
  forget_calls();
  const Bytes bytes(c.bytes.begin(), c.bytes.end());
  const EntryResult r = write(bytes);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(passed_down(), Bytes(c.passed.begin(), c.passed.end()));
  EXPECT_EQ(caller_bytes(bytes.size()), Bytes(c.buffer.begin(), c.buffer.end()));
  EXPECT_EQ(state(), c.state);
  const uint16_t lower_data = os().port_entry_word(c.port, 0x0A);
  std::vector<uint8_t> subfunctions;
  for (const LowerCall& call : calls_to(0x1B)) subfunctions.push_back(uint8_t(call.ax >> 8));
  // The scripted control 2 copies six bytes to offset 2 of its data segment, so rate and parity
  // land at 3 and 4. The open left 1 and 0 there: a rate of 3 proves a change, but for parity only
  // "set_port_parity", which expects 2, does.
  if (c.rate >= 0) {
    EXPECT_EQ(cpu().read8(cpu::SegOff{lower_data, 3}.linear()), c.rate);
    EXPECT_EQ(cpu().read8(cpu::SegOff{lower_data, 4}.linear()), c.parity);
    EXPECT_EQ(cpu().read8(cpu::SegOff{lower_data, 2}.linear()), 0xFF) << "the other bytes as they were";
  } else {
    EXPECT_EQ(std::count(subfunctions.begin(), subfunctions.end(), 2), 0);
  }
  EXPECT_EQ(std::count(subfunctions.begin(), subfunctions.end(), 0x80), c.reply_mode ? 1 : 0);
  // Masked, since the same byte also holds the 01h taken over at open.
  EXPECT_EQ(data_byte(4) & 0x10, c.reply_mode ? 0x10 : 0) << "no acknowledgement beep after a reply";
}

// The case name becomes part of the test name, so each row needs its own, made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, EscapeMachine, ::testing::ValuesIn(escape_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolOverScript, ASequenceSplitOverWritesActsAsOne) {
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  // The cuts fall after the escape, after the dash and inside the number 12, so the state and the
  // digits so far must both outlast a write.
  for (const char* part : {"A\x1B", "-", "y1", "2", "P"}) {
    EXPECT_EQ(write(Bytes(part, part + std::strlen(part))).status, 0);
  }
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(cpu().read8(cpu::SegOff{os().port_entry_word(1, 0x0A), 3}.linear()), 3);
}

TEST_F(ProtocolOverScript, TheRejectActionLeavesTheMachineIdleForTheNextSequence) {
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  EXPECT_EQ(write(Bytes{0x1B, '-', 'y', '4', 's'}).status, 0x65);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(write(Bytes{'X', 0x1B, '-', 'y', '1', '2', 'P'}).status, 0);
  // The same rate as a lone 12P gives, so the 4 of the rejected sequence has not leaked into the
  // new number.
  EXPECT_EQ(cpu().read8(cpu::SegOff{os().port_entry_word(1, 0x0A), 3}.linear()), 3);
}

TEST_F(ProtocolOverScript, AFailedLowerWriteEndsTheWriteWithItsCount) {
  ASSERT_EQ(open(1, ";HNSP").status, 0);
  set_status(write_entry, 0xDA);
  // Replaces the 1 from SetUp: the failing lower write says that it took nothing.
  answer_count(0);
  forget_calls();
  const EntryResult r = write(Bytes{'A', 'B', 'C'});
  EXPECT_EQ(r.status, 0xDA);
  EXPECT_EQ(r.registers.cx, 0);
  // The A is logged although its write failed; B and C are never tried.
  EXPECT_EQ(passed_down().size(), 1u);
}

}  // namespace
}  // namespace kit::handheld
