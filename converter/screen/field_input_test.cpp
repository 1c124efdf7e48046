#include "converter/screen/field_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "converter/screen/terminal.h"
#include "platform/bios.h"
#include "platform/bios_keys.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

// A keyboard that types a script; cursor moves are left out of the console text.
class ScriptedBios : public platform::Bios {
 public:
  void set_cursor(int, int) override {}
  std::uint16_t read_key() override {
    // A script that runs dry quits with F1, so a test cannot wait for keys for ever.
    if (keys.empty()) return bios_key::f1;
    std::uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<std::uint16_t> keys;
};

// Must match what erase_left_character prints for one deleted character.
const std::string erase = "\x1b[1D \x1b[1D";

class FieldInputTest : public ::testing::Test {
 protected:
  // The screen state outlives a test, so it is reset on both sides.
  void SetUp() override { screen_state() = ScreenState{}; }
  void TearDown() override { screen_state() = ScreenState{}; }
  void type(std::string_view text) {
    // Reading as unsigned char keeps bytes above 0x7F from sign-extending into the high byte of
    // the key.
    for (unsigned char c : text) bios_.keys.push_back(c);
  }
  void press(std::uint16_t key) { bios_.keys.push_back(key); }

  ConversionJob job_;
  platform::TestDos dos_;
  // Declared after dos_, so it is destroyed first and never outlives the object it installs.
  platform::ScopedDos dos_in_use_{dos_};
  ScriptedBios bios_;
  platform::ScopedBios bios_in_use_{bios_};
};

TEST_F(FieldInputTest, TooManyCharactersAreRefusedUntilTheFieldEnds) {
  // Size 5 holds four characters, so E is the one refused.
  type("ABCDE\r");
  EXPECT_EQ(read_field(job_, 5), "ABCD");
  const std::string& shown = dos_.console();
  EXPECT_EQ(shown.substr(0, 4), "ABCD");
  EXPECT_NE(shown.find("\x1b[0;7mError: too many characters (limit 4)\a\x1b[0m"), std::string::npos);
  // Enter removed the message again.
  EXPECT_FALSE(screen_state().error_line_shown);
}

TEST_F(FieldInputTest, DeletionWorksAtTheEndOnly) {
  const struct {
    const char* name;
    std::vector<std::uint16_t> keys;
    std::string text, console;
  } cases[] = {
      {"backspace on an empty field", {0x08, 0x7F, 'a', '\r'}, "a", "a"},
      {"backspace and DEL", {'a', 'b', 'c', 0x08, 0x7F, 'd', '\t'}, "ad", "abc" + erase + erase + "d"},
      {"Ctrl-U wipes the field", {'a', 'b', 'c', 0x15, 0x15, '\r'}, "", "abc" + erase + erase + erase},
      {"cursor and function keys are ignored",
       {'x', bios_key::left, bios_key::home, bios_key::f2, bios_key::f3, bios_key::del, 0x1B, 0x80, 'y', '\r'},
       "xy", "xy"},
  };
  // The second Ctrl-U meets an empty field and prints nothing, so three letters give exactly three
  // erasures.
  for (const auto& c : cases) {
    dos_.clear_console();
    bios_.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(read_field(job_, 21), c.text) << c.name;
    EXPECT_EQ(dos_.console(), c.console) << c.name;
  }
}

TEST_F(FieldInputTest, QuitKeysEndTheRun) {
  const struct {
    std::uint16_t key;
    std::string message;
  } cases[] = {{bios_key::f1, ""}, {bios_key::ctrl_c, "^C"}};
  for (const auto& c : cases) {
    dos_.clear_console();
    type("ab");
    press(c.key);
    // The exit arrives as an exception here, and a normal return counts as a failure. What was
    // typed stays on the console.
    try {
      read_field(job_, 10);
      ADD_FAILURE() << "read_field returned";
    } catch (const platform::ProgramExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(dos_.console(), "ab" + c.message);
  }
}

}  // namespace
}  // namespace orvel
