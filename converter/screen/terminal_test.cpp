#include "converter/screen/terminal.h"

#include <gtest/gtest.h>


#include "converter/job/fatal_exit.h"
#include "converter/job/fatal_exit_test_support.h"
#include "platform/bios.h"
#include "platform/bios_keys.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

using testing::fatal_exit_code;

// Cursor moves show up in the console text as "<row,column>".
class MarkingBios : public platform::Bios {
 public:
  // The mark goes through DOS like ordinary text and so lands between the pieces written before
  // and after the move.
  void set_cursor(int row, int column) override {
    platform::dos().write(platform::stdout_handle, "<" + std::to_string(row) + "," + std::to_string(column) + ">");
  }
  std::uint16_t read_key() override { return bios_key::f1; }
};

class TerminalTest : public ::testing::Test {
 protected:
  // screen_state() is one static object shared by all tests in the process, so it is reset before
  // and after each one.
  void SetUp() override { screen_state() = ScreenState{}; }
  void TearDown() override { screen_state() = ScreenState{}; }
  platform::TestDos dos_;
  platform::ScopedDos dos_in_use_{dos_};
  MarkingBios bios_;
  platform::ScopedBios bios_in_use_{bios_};
};

TEST_F(TerminalTest, ErrorLineStandsInInverseVideoUntilCleared) {
  show_error_line("Error: too many characters (limit %d)\a", 24);
  EXPECT_TRUE(screen_state().error_line_shown);
  EXPECT_EQ(dos_.console(), "\x1b[s<22,0>\x1b[K\x1b[0;7mError: too many characters (limit 24)\a\x1b[0m\x1b[u");
  dos_.clear_console();
  clear_error_line();
  EXPECT_EQ(dos_.console(), "\x1b[s<22,0>\x1b[K\x1b[u");
  EXPECT_FALSE(screen_state().error_line_shown);
  dos_.clear_console();
  // The flag is already down, so a second call must write nothing.
  clear_error_line();
  EXPECT_EQ(dos_.console(), "");
}

// Put together, the text is what the moves and writes one by one would give: the
// host's cursor moves inside it, another BIOS's moves between its pieces, and text
// beyond its room in order.
TEST_F(TerminalTest, ScreenTextWritesWhatItsPiecesWouldWrite) {
  const auto put_together = [] {
    ScreenText out;
    out.add("ab");
    out.move_to(3, 4);
    out.add(5, 'x');
    // 3000 characters exceed the 2048 of the buffer and are written directly, while the 2500 that
    // follow are split into 2048 and 452.
    out.add(std::string(3000, 'y'));
    out.add(2500, 'z');
    out.move_to(0, 79);
    out.write();
  };
  const std::string long_text = std::string(3000, 'y') + std::string(2500, 'z');
  put_together();
  EXPECT_EQ(dos_.console(), "ab<3,4>xxxxx" + long_text + "<0,79>");
  dos_.clear_console();
  // Replaces the marking BIOS for the rest of the test. Its moves come as escape sequences, which
  // count from 1: row 3, column 4 becomes 4;5.
  platform::HostBios host;
  platform::ScopedBios host_in_use(host);
  put_together();
  EXPECT_EQ(dos_.console(), "ab\x1b[4;5Hxxxxx" + long_text + "\x1b[1;80H");
}

TEST_F(TerminalTest, KeyLabelsAreCentredInEightColumns) {
  struct Case {
    std::string_view text, label;
  };
  const Case cases[] = {{"", "        "},       {"Quit", "  Quit  "}, {"RAM", "   RAM  "},
                        {"ABCDEFGH", "ABCDEFGH"}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"A", "    A   "}};
  for (const auto& c : cases) EXPECT_EQ(centred_label(c.text), c.label) << c.text;
  draw_key_label(5, "Create", "ROM");
  EXPECT_EQ(dos_.console(), "<23,44>5\x1b[0;7m Create \x1b[0m<24,44> \x1b[0;7m   ROM  \x1b[0m");
  dos_.clear_console();
  blank_key_labels();
  EXPECT_NE(dos_.console().find("<23,71>8\x1b[0;7m        \x1b[0m<24,71> \x1b[0;7m        \x1b[0m"), std::string::npos);
  dos_.clear_console();
  clear_key_labels();
  EXPECT_EQ(dos_.console(), "\x1b[s<23,0>\x1b[K<24,0>\x1b[K\x1b[u");
}

TEST_F(TerminalTest, StatusTextsOverwriteEachOther) {
  // Equal lengths let a new status cover the old one without erasing. From column 47, 33
  // characters end exactly at column 79.
  for (auto text : {status::entering_dev_names, status::entering_handheld_names, status::converting,
                    status::converting_command_file, status::conversion_finished})
    EXPECT_EQ(text.size(), 33u);
  show_status(status::converting);
  EXPECT_EQ(dos_.console(), "<1,47>Status: Converting               ");
}

// The screen's part of the fatal exit, installed as the application installs it.
class FatalExitTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    set_fatal_message_shower(show_fatal_message);
  }
  void TearDown() override {
    // The shower is program-wide, so it is taken out again before the next test.
    set_fatal_message_shower(nullptr);
    TerminalTest::TearDown();
  }
};

TEST_F(FatalExitTest, RestoresTheScreenWhenItIsActive) {
  ConversionJob job;
  screen_state().screen_active = true;
  EXPECT_EQ(fatal_exit_code(job, std::nullopt), 1);
  // The expected order is: label rows erased with the cursor kept, error line erased, line wrap
  // on, row 23 erased. With no message, nothing stands between the last two moves.
  EXPECT_EQ(dos_.console(), "\x1b[s<23,0>\x1b[K<24,0>\x1b[K\x1b[u<22,0>\x1b[K<23,0>\x1b[=7h<23,0>\x1b[K");
  dos_.clear_console();
  // Set again so that the second exit does not depend on what the first one left in the flag.
  screen_state().screen_active = true;
  EXPECT_EQ(fatal_exit_code(job, "^C"), 1);
  EXPECT_NE(dos_.console().find("<22,0>\x1b[K^C<23,0>"), std::string::npos);
}

}  // namespace
}  // namespace orvel
