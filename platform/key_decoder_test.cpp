#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace platform {
namespace {

constexpr int pause = 1000;  // in a script: the terminal stays silent here

// Bytes as a terminal delivers them, with pauses between keys.
class ScriptedInput final : public ByteSource {
 public:
  explicit ScriptedInput(std::vector<int> script) : script_(script.begin(), script.end()) {}
  int next_byte(int timeout_ms) override {
    if (script_.empty()) return ended;
    if (script_.front() == pause) {
      if (timeout_ms == wait_forever) {
        script_.pop_front();
        return next_byte(timeout_ms);
      }
      return timed_out;
    }
    int byte = script_.front();
    script_.pop_front();
    return byte;
  }

 private:
  std::deque<int> script_;
};

std::vector<int> bytes(const std::string& text) {
  std::vector<int> script;
  for (unsigned char c : text) script.push_back(c);
  return script;
}

std::vector<bios_key::Code> decode_all(std::vector<int> script) {
  KeyDecoder decoder(KeySequenceTable::xterm_class());
  ScriptedInput input(std::move(script));
  std::vector<bios_key::Code> keys;
  while (auto key = decoder.read(input)) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, TerminalSequencesBecomeBiosCodes) {
  using namespace bios_key;
  const struct {
    const char* sent;
    Code expected;
  } cases[] = {
      {"\x1bOP", f1},       {"\x1bOQ", f2},      {"\x1bOR", f3},      {"\x1bOS", f4},
      {"\x1b[15~", f5},     {"\x1b[17~", f6},    {"\x1b[18~", f7},    {"\x1b[19~", f8},
      {"\x1b[11~", f1},     {"\x1b[[A", f1},     {"\x1b[[C", f3},     {"\x1b[A", up},
      {"\x1bOA", up},       {"\x1b[B", down},    {"\x1bOD", left},    {"\x1b[C", right},
      {"\x1b[5~", page_up}, {"\x1b[6~", page_down}, {"\x1b[3~", del}, {"\x1b[H", home},
      {"\x1bOM", enter},    {"\x1b[1;5A", unknown}, {"\x1b[200~", unknown},
      {"\r", enter},        {"\t", tab},         {"\x08", backspace}, {"\x7f", delete_char},
      {"\x03", ctrl_c},     {"\x15", ctrl_u},    {"\x17", ctrl_w},    {"\x1a", ctrl_z},
      {"a", 'a'},           {"~", '~'},          {"\xc3\xa9", unknown}, {"\xe2\x82\xac", unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_all(bytes(c.sent)), std::vector<Code>{c.expected})
        << "sent: " << testing::PrintToString(std::string(c.sent));
  }
}

TEST(KeyDecoder, LoneEscIsToldApartFromTheStartOfASequence) {
  using namespace bios_key;
  // Esc, a pause, then "[A" typed as two characters.
  EXPECT_EQ(decode_all({0x1b, pause, '[', 'A'}), (std::vector<Code>{escape, '[', 'A'}));
  // Esc at the very end of the input.
  EXPECT_EQ(decode_all({'x', 0x1b}), (std::vector<Code>{'x', escape}));
  // Esc directly followed by a plain key is Alt-x: no character, no Esc.
  EXPECT_EQ(decode_all({0x1b, 'x', pause, 'y'}), (std::vector<Code>{unknown, 'y'}));
  // Two Escs in a row are two deletions, not a sequence.
  EXPECT_EQ(decode_all({0x1b, 0x1b, pause, 0x1b}), (std::vector<Code>{escape, escape, escape}));
}

TEST(KeyDecoder, BrokenSequencesLeaveNoStrayCharacters) {
  using namespace bios_key;
  // A sequence cut short by a pause is dropped; what follows is read anew.
  EXPECT_EQ(decode_all({0x1b, '[', '1', pause, 'b'}), (std::vector<Code>{unknown, 'b'}));
  // A sequence nobody knows is read to its final byte.
  EXPECT_EQ(decode_all(bytes("\x1b[?1;2cq")), (std::vector<Code>{unknown, 'q'}));
  // A UTF-8 character cut short gives back the byte that broke it.
  EXPECT_EQ(decode_all(bytes("\xe2z")), (std::vector<Code>{unknown, 'z'}));
}

TEST(KeySequenceTable, FirstDescriptionWins) {
  KeySequenceTable table;
  table.add("\x1b[11~", bios_key::f9);
  table.add("\x1b[11~", bios_key::f1);
  EXPECT_EQ(table.find("\x1b[11~"), bios_key::f9);
  EXPECT_FALSE(table.find("\x1b[99~").has_value());
}

}  // namespace
}  // namespace platform
