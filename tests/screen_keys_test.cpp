// Key input on a real pseudo-terminal, as the converter's dialogue reads it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/bios_keys.h"
#include "platform/scratch_folder.h"
#include "tests/screen_harness.h"

namespace screen_test {
namespace {

// KIT_BUILD_DIR must be set in the environment before these tests run, since the program's path is
// built straight from it.
std::filesystem::path key_echo() {
  return std::filesystem::path(std::getenv("KIT_BUILD_DIR")) / "bin" / "key_echo";
}

// Four upper-case hex digits with leading zeros, as the tests expect them on the screen: code 0Ch
// gives "key 000C".
std::string code_text(bios_key::Code code) {
  char text[16];
  std::snprintf(text, sizeof text, "key %04X", code);
  return text;
}

TEST(TerminalKeys, KeysArriveAsBiosCodes) {
  platform::ScratchFolder directory;
  ScreenSession session(key_echo(), {}, directory.path());
  // Keys are sent only once the "pid" line stands on the screen, which shows that the program has
  // started.
  ASSERT_TRUE(session.wait_for_text("pid"));
  const struct {
    Key key;
    bios_key::Code expected;
  } cases[] = {{Key::f1, bios_key::f1},        {Key::f2, bios_key::f2},
               {Key::f3, bios_key::f3},        {Key::f4, bios_key::f4},
               {Key::f5, bios_key::f5},        {Key::f8, bios_key::f8},
               {Key::up, bios_key::up},        {Key::down, bios_key::down},
               {Key::left, bios_key::left},    {Key::right, bios_key::right},
               {Key::page_up, bios_key::page_up}, {Key::page_down, bios_key::page_down},
               {Key::del, bios_key::del},      {Key::enter, bios_key::enter},
               {Key::tab, bios_key::tab},      {Key::backspace, bios_key::delete_char},
               {Key::esc, bios_key::escape}};
  for (const auto& c : cases) {
    session.press(c.key);
    // A wrong key is reported and the loop goes on to the next one. Without the marker further
    // down the test stops, because later keys would then prove nothing.
    EXPECT_TRUE(session.wait_for_text(code_text(c.expected), 2s))
        << "key " << static_cast<int>(c.key) << "\n" << session.screen();
    session.type("\x0c");  // a marker line between keys: Ctrl-L is 000C
    ASSERT_TRUE(session.wait_for_text("key 000C", 2s));
    session.press(Key::enter);  // scroll the marker away from the next check
  }
}

TEST(TerminalKeys, ControlKeysArriveAsCharacters) {
  platform::ScratchFolder directory;
  ScreenSession session(key_echo(), {}, directory.path());
  ASSERT_TRUE(session.wait_for_text("pid"));
  // Between two key reads Ctrl-C is the break signal; typed while a key is
  // awaited it is a character like the others.
  session.type("x");
  ASSERT_TRUE(session.wait_for_text("key 0078"));
  // The echo of x shows that one read is over, and raw mode that the next one has begun. Without
  // this wait Ctrl-C could fall between the two and end the program.
  ASSERT_TRUE(session.wait_for_raw_keyboard());
  // Ctrl keeps the low five bits of the letter: c is 63h and arrives as 03h, z is 7Ah and arrives
  // as 1Ah. Ctrl-Z, Ctrl-S and Ctrl-Q would suspend, stop and restart a terminal in its usual
  // mode.
  for (char letter : {'c', 'u', 'w', 'z', 's', 'q'}) session.press_ctrl(letter);
  // The plain q (0071) ends the program with exit code 0; the Ctrl-Q before it (0011) must not.
  session.type("\x7f\x08q");
  EXPECT_EQ(session.wait_exit(), 0);
  for (const char* expected : {"key 0003", "key 0015", "key 0017", "key 001A", "key 0013", "key 0011",
                               "key 007F", "key 0008", "key 0071"})
    EXPECT_NE(session.screen().find(expected), std::string::npos) << expected << "\n" << session.screen();
}

// The shell reports the terminal modes after the program is gone.
TEST(TerminalKeys, ModesAreRestoredOnEveryWayOut) {
  // The semicolon runs stty however key_echo ended. tr puts each mode on a line of its own, so
  // that grep -x matches whole words, and -e lets a pattern begin with a dash.
  const std::string report = "; stty -a | tr ' ' '\\n' | grep -x -e -echo -e echo -e icanon -e -icanon";
  for (bool by_signal : {false, true}) {
    platform::ScratchFolder directory;
    ScreenSession session("/bin/sh", {"-c", key_echo().string() + report}, directory.path());
    ASSERT_TRUE(session.wait_for_text("pid"));
    session.type("x");
    ASSERT_TRUE(session.wait_for_text("key 0078"));
    if (by_signal) {
      // The signal must go to key_echo, not to the shell that the session started, so its number
      // is taken from the screen. std::stoi stops at the first character that is not a digit.
      std::string line = session.screen().substr(session.screen().find("pid ") + 4);
      kill(std::stoi(line), SIGTERM);
    } else {
      session.type("q");
    }
    // This is the exit code of grep, the last command of the pipeline, so 0 is expected after the
    // signal as well.
    EXPECT_EQ(session.wait_exit(), 0);
    // "echo" is also found inside "-echo"; only together with the next check does it show that
    // echo is on.
    EXPECT_NE(session.screen().find("echo"), std::string::npos) << session.screen();
    EXPECT_EQ(session.screen().find("-echo"), std::string::npos) << session.screen();
    EXPECT_EQ(session.screen().find("-icanon"), std::string::npos) << session.screen();
  }
}

TEST(TerminalKeys, NoKeyWithoutATerminal) {
  platform::ScratchFolder directory;
  ScreenSession session(key_echo(), {}, directory.path(), Options{.stdin_from_null = true});
  // A timeout or a death by signal gives an empty optional, which does not equal 3 either.
  EXPECT_EQ(session.wait_exit(), 3);
  EXPECT_NE(session.screen().find("no key"), std::string::npos);
}

}  // namespace
}  // namespace screen_test
