// The converter's full-screen dialogue on an 80 x 25 pseudo-terminal: the main
// screen, the menu and its prompts, the table editor and the handheld-name pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/program_runner.h"
#include "tests/screen_files.h"
#include "platform/scratch_folder.h"
#include "tests/screen_harness.h"

namespace screen_test {
namespace {

const std::string menu_status = "Status: Entering dev. sys. names ";
const std::string pass_status = "Status: Entering handheld names  ";

class ScreenDialogue : public ::testing::Test {
 protected:
  ScreenSession& start(const std::vector<std::string>& arguments = {"NEW"}, Options options = {}) {
    session_ = std::make_unique<ScreenSession>(kit_test_support::program_path("orvel"), arguments, dir_.path(),
                                               options);
    return *session_;
  }
  // A new job (no MDS file, no command file) with the menu offered.
  ScreenSession& start_menu() {
    ScreenSession& s = start();
    EXPECT_TRUE(s.wait_for_row(1, menu_status)) << s.screen();
    return s;
  }
  ScreenSession& screen() { return *session_; }

  // Waits for `message` on the error line and checks it stands in inverse video,
  // with the rest of the row plain, and that it rang the bell.
  void expect_error(std::string message, int bells_before) {
    ScreenSession& s = screen();
    ASSERT_EQ(message.back(), '\a');  // the bell sounds, it is not shown
    message.pop_back();
    ASSERT_TRUE(s.wait_for_row(22, message)) << s.screen();
    EXPECT_EQ(s.row(22), message + std::string(80 - message.size(), ' '));
    EXPECT_TRUE(s.inverse(22, 0));
    EXPECT_TRUE(s.inverse(22, static_cast<int>(message.size()) - 1));
    EXPECT_FALSE(s.inverse(22, static_cast<int>(message.size())));
    EXPECT_GT(s.bells(), bells_before) << message;
  }
  // Types an answer and expects the error it earns.
  void answer_refused(const std::string& answer, const std::string& message) {
    int bells = screen().bells();
    screen().type(answer);
    screen().press(Key::enter);
    expect_error(message, bells);
  }
  // Keys that must change nothing. A marker typed after them shows that they have
  // been read (keys are read in order); then the screen is what it was, with the
  // marker inserted at the cursor.
  template <class Keys>
  void expect_no_effect(Keys keys) {
    ScreenSession& s = screen();
    s.settle();
    const Cursor at = s.cursor();
    std::string expected = s.screen();
    const std::size_t row_start = static_cast<std::size_t>(at.row) * 81;  // 80 columns and a line feed a row
    expected.insert(row_start + static_cast<std::size_t>(at.column), 1, '~');
    expected.erase(row_start + 80, 1);
    keys();
    s.type("~");
    ASSERT_TRUE(s.wait_for_text(expected)) << s.screen();
    EXPECT_EQ(s.cursor(), (Cursor{at.row, at.column + 1}));
  }
  void expect_no_error() {
    screen().settle();
    EXPECT_EQ(screen().row(22), std::string(80, ' ')) << screen().screen();
  }

  platform::ScratchFolder dir_;
  std::unique_ptr<ScreenSession> session_;
};

TEST_F(ScreenDialogue, MainScreenOfANewJob) {
  ScreenSession& s = start_menu();
  EXPECT_TRUE(s.row(0).starts_with(" ORVEL (A.01.08)"));
  for (int column = 0; column < 80; ++column) EXPECT_TRUE(s.inverse(0, column)) << column;
  EXPECT_EQ(s.row(1), "Output file(s)" + blanks(33) + menu_status);
  EXPECT_EQ(s.row(2), "NEW.MDS" + blanks(40) + "Files: 0" + blanks(25));
  EXPECT_EQ(s.row(7), "Development System   Handheld    File        Actual   Allocated      Size" + blanks(7));
  EXPECT_EQ(s.row(8), "    File Name        File Name   Type      Size(byte) Size(para) Increment(para)");
  EXPECT_EQ(s.row(9), std::string(80, '-'));
  for (int row : {3, 4, 5, 6, 10, 11, 19, 20, 21, 22}) EXPECT_EQ(s.row(row), blanks(80)) << row;
  // Key k: its digit, then an 8-column inverse label, top and bottom line.
  const struct {
    int column;
    const char *top, *bottom;
  } labels[] = {{0, "        ", "  Quit  "},  {9, " Create ", " RAM MDS"}, {18, " Create ", " ROM MDS"},
                {27, "        ", "        "}, {44, "        ", "        "}, {53, "        ", "        "},
                {62, "        ", "        "}, {71, "        ", "        "}};
  for (int k = 0; k < 8; ++k) {
    const auto& label = labels[k];
    EXPECT_EQ(s.text(23, label.column, 9), std::to_string(k + 1) + label.top) << k + 1;
    EXPECT_EQ(s.text(24, label.column, 9), std::string(" ") + label.bottom) << k + 1;
    EXPECT_FALSE(s.inverse(23, label.column));
    for (int column = label.column + 1; column <= label.column + 8; ++column) {
      EXPECT_TRUE(s.inverse(23, column)) << k + 1;
      EXPECT_TRUE(s.inverse(24, column)) << k + 1;
    }
  }
  EXPECT_EQ(s.cursor(), (Cursor{10, 0}));
  EXPECT_EQ(s.scrolled_lines(), 0);
  // F4 to F8 do nothing.
  expect_no_effect([&] {
    for (Key key : {Key::f4, Key::f5, Key::f6, Key::f7, Key::f8}) s.press(key);
  });
}

TEST_F(ScreenDialogue, TooSmallTerminalIsRefusedBeforeAnythingIsDrawn) {
  for (Options options : {Options{.rows = 24}, Options{.columns = 79}}) {
    ScreenSession& s = start({"NEW"}, options);
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_NE(s.screen().find("at least 80 columns by 25 rows"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("Output file(s)"), std::string::npos) << s.screen();
    EXPECT_FALSE(s.inverse(0, 0));
  }
}

TEST_F(ScreenDialogue, NoKeyboardEndsTheRun) {
  ScreenSession& s = start({"NEW"}, Options{.stdin_from_null = true});
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_EQ(s.text(22, 0, 3), "^C ");
}

// The quit keys at every prompt: F1 ends without a message, Ctrl-C with "^C"
// (the type prompt shows "^C" for both); the key labels go, the cursor ends at
// the start of a blank line below the message, and no file of the run is left
// behind.
TEST_F(ScreenDialogue, QuitKeysAtEveryPrompt) {
  write_file(dir_.path() / "SCAN.EXE", development_exe("code"));
  write_file(dir_.path() / "DATA.DAT", std::string(100, 'd'));
  const struct {
    const char* prompt;
    std::vector<std::string> keys;  // typed; "F2", "F3" press those keys
    std::string shown;              // waited for
    bool f1_shows_break;
  } prompts[] = {
      {"menu", {}, menu_status, false},
      {"ROM size", {"F3"}, "ROM size (KB): ", false},
      {"directory number", {"F3", "32\r"}, "Directory number: ", false},
      {"output file name", {"F3", "64\r", "1\r"}, "Output file 1 [NEW.MDS]: ", false},
      {"handheld name", {"SCAN.EXE", "F2"}, pass_status, false},
      {"file type", {"SCAN.EXE", "F2", "\r"}, "A/D/H? ", true},
      {"allocated size", {"DATA.DAT", "F2", "\r"}, "000064h    ", false},
      {"size increment", {"DATA.DAT", "F2", "\r", "\r"}, "0007h", false},
  };
  for (const auto& prompt : prompts) {
    for (bool ctrl_c : {false, true}) {
      SCOPED_TRACE(std::string(prompt.prompt) + (ctrl_c ? ", Ctrl-C" : ", F1"));
      ScreenSession& s = start_menu();
      for (const std::string& keys : prompt.keys) {
        if (keys == "F2") s.press(Key::f2);
        else if (keys == "F3") s.press(Key::f3);
        else s.type(keys);
        s.settle(50ms);
      }
      ASSERT_TRUE(s.wait_for_text(prompt.shown)) << s.screen();
      s.settle(50ms);
      if (ctrl_c) s.press_ctrl('c');
      else s.press(Key::f1);
      EXPECT_EQ(s.wait_exit(), 1);
      const bool break_shown = ctrl_c || prompt.f1_shows_break;
      EXPECT_EQ(s.row(22), (break_shown ? "^C" : "") + blanks(break_shown ? 78 : 80)) << s.screen();
      EXPECT_EQ(s.row(23), blanks(80));
      EXPECT_EQ(s.row(24), blanks(80));
      EXPECT_EQ(s.cursor(), (Cursor{24, 0}));  // row 23, then the line end before the prompt
      EXPECT_EQ(file_names(dir_.path()), (std::vector<std::string>{"DATA.DAT", "SCAN.EXE"}));
    }
  }
}

TEST_F(ScreenDialogue, RomSizeDirectoryAndOutputNamePrompts) {
  ScreenSession& s = start_menu();
  s.type("X.DAT");  // one entry keeps the run in the handheld-name pass
  s.press(Key::f3);
  ASSERT_TRUE(s.wait_for_row(4, "ROM size (KB): "));
  EXPECT_EQ(s.text(4, 25, 15), "ROM size (KB): ");
  EXPECT_EQ(s.cursor(), (Cursor{4, 40}));
  // F2 and F3 are no longer offered; Quit stays.
  EXPECT_EQ(s.text(24, 9, 9), blanks(9));
  EXPECT_EQ(s.text(24, 0, 9), "   Quit  ");
  // No ROM size has been chosen yet: Enter alone is refused, as are 48 and 40h.
  answer_refused("", "Error: ROM size must be 32, 64, 96 or 128\a");
  EXPECT_EQ(s.cursor(), (Cursor{4, 40}));
  answer_refused("48", "Error: ROM size must be 32, 64, 96 or 128\a");
  answer_refused("40h", "Error: ROM size must be 32, 64, 96 or 128\a");
  EXPECT_EQ(s.text(4, 40, 5), blanks(5));  // the refused text is wiped
  s.type("064\r");
  ASSERT_TRUE(s.wait_for_row(5, "Directory number: "));
  expect_no_error();
  EXPECT_EQ(s.cursor(), (Cursor{5, 43}));
  answer_refused("4", "Error: directory number must be 1-3 for 64 KB ROM\a");
  answer_refused("", "Error: directory number must be 1-3 for 64 KB ROM\a");
  s.type("2\r");
  // Two output files: the first keeps the command line's name, the second must be typed.
  ASSERT_TRUE(s.wait_for_row(4, "Output file 1 [NEW.MDS]: "));
  EXPECT_EQ(s.row(5), blanks(80));
  EXPECT_EQ(s.text(1, 25, 12), "ROM MDS file");
  EXPECT_EQ(s.text(2, 25, 22), "Directory 2 (64 KB)   ");
  EXPECT_EQ(s.cursor(), (Cursor{4, 25 + 25}));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(4, "Output file 2 [.MDS]: "));
  answer_refused("CON", "Error: illegal output file name\a");
  ASSERT_TRUE(s.wait_for_row(4, "Output file 2 [.MDS]: "));
  answer_refused("new", "Error: illegal output file name\a");  // output file 1 again
  ASSERT_TRUE(s.wait_for_row(4, "Output file 2 [.MDS]: "));
  answer_refused("", "Error: illegal output file name\a");
  EXPECT_EQ(s.cursor(), (Cursor{4, 25 + 22}));
  s.type("second\r");
  ASSERT_TRUE(s.wait_for_row(1, pass_status));
  expect_no_error();
  EXPECT_EQ(s.row(2).substr(0, 25), "NEW.MDS" + blanks(18));
  EXPECT_EQ(s.row(3).substr(0, 25), "second.MDS" + blanks(15));
  EXPECT_EQ(s.row(4), blanks(80));
}

TEST_F(ScreenDialogue, LargeRomsAskForEveryOutputFile) {
  {
    ScreenSession& s = start_menu();
    s.press(Key::f3);
    ASSERT_TRUE(s.wait_for_row(4, "ROM size (KB): "));
    s.type("128\r");  // no directory number for 128 KB
    ASSERT_TRUE(s.wait_for_row(4, "Output file 1 [NEW.MDS]: ")) << s.screen();
    EXPECT_EQ(s.text(2, 25, 22), "Directory 1 (128 KB)  ");
    EXPECT_EQ(s.row(5), blanks(80));
  }
  ScreenSession& s = start_menu();
  s.type("X.DAT");
  s.press(Key::f3);
  ASSERT_TRUE(s.wait_for_row(4, "ROM size (KB): "));
  s.type("96\r");
  ASSERT_TRUE(s.wait_for_row(5, "Directory number: "));
  answer_refused("3", "Error: directory number must be 1-2 for 96 KB ROM\a");
  s.type("1\r");
  ASSERT_TRUE(s.wait_for_row(4, "Output file 1 [NEW.MDS]: "));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(4, "Output file 2 [.MDS]: "));
  s.type("TWO\r");
  ASSERT_TRUE(s.wait_for_row(4, "Output file 3 [.MDS]: "));
  s.type("THREE\r");
  ASSERT_TRUE(s.wait_for_row(1, pass_status));
  EXPECT_EQ(s.row(2).substr(0, 25), "NEW.MDS" + blanks(18));
  EXPECT_EQ(s.row(3).substr(0, 25), "TWO.MDS" + blanks(18));
  EXPECT_EQ(s.row(4), "THREE.MDS" + blanks(71));
}

TEST_F(ScreenDialogue, NamesAreEditedInPlace) {
  ScreenSession& s = start_menu();
  s.type("PRG.EXE");
  ASSERT_TRUE(s.wait_for_cursor({10, 7}));
  for (int i = 0; i < 5; ++i) s.press(Key::left);
  s.type("O");  // inserted before the rest of the name
  ASSERT_TRUE(s.wait_for_row(10, "PROG.EXE"));
  EXPECT_EQ(s.cursor(), (Cursor{10, 3}));
  s.press(Key::del);
  ASSERT_TRUE(s.wait_for_row(10, "PRO.EXE "));
  EXPECT_EQ(s.cursor(), (Cursor{10, 3}));
  s.press(Key::backspace);
  ASSERT_TRUE(s.wait_for_row(10, "PR.EXE  "));
  EXPECT_EQ(s.cursor(), (Cursor{10, 2}));
  s.press_ctrl('u');
  ASSERT_TRUE(s.wait_for_cursor({10, 0}));
  EXPECT_EQ(s.row(10), blanks(80));
  // The 21st character is refused; Right never passes the end of the name.
  s.type("ABCDEFGHIJKLMNOPQRST");
  ASSERT_TRUE(s.wait_for_cursor({10, 20}));
  int bells = s.bells();
  s.type("U");
  expect_error("Error: too many characters (limit 20)\a", bells);
  EXPECT_EQ(s.text(10, 0, 22), "ABCDEFGHIJKLMNOPQRST  ");
  for (int i = 0; i < 3; ++i) s.press(Key::left);
  for (int i = 0; i < 6; ++i) s.press(Key::right);
  s.press(Key::backspace);  // takes the last character only if Right stopped at the end
  ASSERT_TRUE(s.wait_for_row(10, "ABCDEFGHIJKLMNOPQRS  "));
  EXPECT_EQ(s.cursor(), (Cursor{10, 19}));
  // A short name below: moving down limits the cursor column to its length.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 0}));
  expect_no_error();
  s.type("AB");
  s.press(Key::up);
  ASSERT_TRUE(s.wait_for_cursor({10, 2}));
  for (int i = 0; i < 10; ++i) s.press(Key::right);
  ASSERT_TRUE(s.wait_for_cursor({10, 12}));
  s.press(Key::down);
  ASSERT_TRUE(s.wait_for_cursor({11, 2}));
}

TEST_F(ScreenDialogue, RowsAreInsertedAndDeleted) {
  ScreenSession& s = start_menu();
  // Enter on the first row of an empty table makes two rows, the cursor on the second.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 0}));
  s.press(Key::down);  // there is no third row
  s.press(Key::up);
  ASSERT_TRUE(s.wait_for_cursor({10, 0}));
  s.type("FIRST");
  s.press(Key::down);
  s.type("THIRD");
  s.press(Key::up);
  s.press(Key::enter);  // a new row between the two
  ASSERT_TRUE(s.wait_for_cursor({11, 0}));
  EXPECT_EQ(s.text(11, 0, 6), blanks(6));
  EXPECT_EQ(s.text(12, 0, 6), "THIRD ");
  s.type("SECOND");
  ASSERT_TRUE(s.wait_for_row(11, "SECOND"));
  // Esc on a middle row closes the gap; on the last row the cursor moves up.
  s.press(Key::esc);
  ASSERT_TRUE(s.wait_for_row(11, "THIRD "));
  EXPECT_EQ(s.row(12), blanks(80));
  EXPECT_EQ(s.cursor(), (Cursor{11, 0}));
  s.press(Key::esc);
  ASSERT_TRUE(s.wait_for_cursor({10, 0}));
  EXPECT_EQ(s.row(11), blanks(80));
  EXPECT_EQ(s.text(10, 0, 6), "FIRST ");
  // Esc on the only row clears it.
  s.press(Key::esc);
  ASSERT_TRUE(s.wait_for_row(10, blanks(80)));
  EXPECT_EQ(s.cursor(), (Cursor{10, 0}));
  // Ctrl-W at the top and Ctrl-Z at the end do nothing.
  s.type("ONLY");
  ASSERT_TRUE(s.wait_for_row(10, "ONLY"));
  expect_no_effect([&] {
    s.press_ctrl('w');
    s.press_ctrl('z');
  });
}

TEST_F(ScreenDialogue, TheTableScrollsAndPages) {
  ScreenSession& s = start_menu();
  auto name = [](int i) { return "F" + std::to_string(100 + i); };
  for (int i = 0; i < 10; ++i) {
    s.type(name(i));
    if (i < 9) s.press(Key::enter);
  }
  ASSERT_TRUE(s.wait_for_cursor({19, 4}));
  EXPECT_EQ(s.text(10, 0, 5), "F100 ");
  // Enter on the tenth row scrolls by one and puts the new empty row at the bottom.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(10, "F101 "));
  EXPECT_EQ(s.cursor(), (Cursor{19, 0}));
  EXPECT_EQ(s.text(18, 0, 5), "F109 ");
  EXPECT_EQ(s.row(19), blanks(80));
  for (int i = 10; i < 25; ++i) {
    s.type(name(i));
    if (i < 24) s.press(Key::enter);
  }
  ASSERT_TRUE(s.wait_for_row(19, "F124"));  // 25 entries, the view from F115
  EXPECT_EQ(s.text(10, 0, 5), "F115 ");
  EXPECT_EQ(s.scrolled_lines(), 0);  // the terminal itself never scrolled
  // Up keeps the column; on the top row it scrolls back by one.
  for (int i = 0; i < 9; ++i) s.press(Key::up);
  ASSERT_TRUE(s.wait_for_cursor({10, 4}));
  s.press(Key::up);
  ASSERT_TRUE(s.wait_for_row(10, "F114 "));
  EXPECT_EQ(s.text(19, 0, 5), "F123 ");
  EXPECT_EQ(s.cursor(), (Cursor{10, 0}));
  // Ctrl-Z scrolls forward while an entry is hidden below; the cursor keeps its row.
  s.press(Key::down);
  s.press_ctrl('z');
  ASSERT_TRUE(s.wait_for_row(10, "F115 "));
  EXPECT_EQ(s.cursor(), (Cursor{11, 0}));
  s.press_ctrl('z');
  s.settle();
  EXPECT_EQ(s.text(10, 0, 5), "F115 ");
  // PgUp pages back ten entries (not past the first), keeping the cursor row.
  s.press(Key::page_up);
  ASSERT_TRUE(s.wait_for_row(10, "F105 "));
  s.press(Key::page_up);
  ASSERT_TRUE(s.wait_for_row(10, "F100 "));
  EXPECT_EQ(s.cursor(), (Cursor{11, 0}));
  s.type("X");  // the current entry follows the cursor row: F101
  ASSERT_TRUE(s.wait_for_row(11, "XF101"));
  // PgDn keeps the cursor row, the column inside the name; on the last page the
  // cursor goes to the last entry.
  s.press(Key::page_down);
  ASSERT_TRUE(s.wait_for_row(10, "F110 "));
  EXPECT_EQ(s.cursor(), (Cursor{11, 1}));
  s.press(Key::page_down);
  ASSERT_TRUE(s.wait_for_row(10, "F120 "));
  EXPECT_EQ(s.cursor(), (Cursor{14, 1}));
  EXPECT_EQ(s.row(15), blanks(80));
  expect_no_effect([&] { s.press(Key::page_down); });  // nothing further
}

TEST_F(ScreenDialogue, HandheldNamesTypesAndSizes) {
  write_file(dir_.path() / "PROG.BAS", "10 REM");
  write_file(dir_.path() / "PRICES.DAT", std::string(100, 'p'));
  write_file(dir_.path() / "SCAN.EXE", development_exe("code"));
  write_file(dir_.path() / "1ST.EXE", development_exe("code"));
  write_file(dir_.path() / "OTHER.DAT", std::string(100, 'o'));
  ScreenSession& s = start_menu();
  for (const char* name : {"PROG.BAS", "PRICES.DAT", "SCAN.EXE", "1ST.EXE"}) {
    s.type(name);
    s.press(Key::enter);
  }
  s.type("other.dat");
  s.press(Key::f2);  // RAM
  ASSERT_TRUE(s.wait_for_row(1, pass_status));
  EXPECT_EQ(s.text(1, 25, 12), "RAM MDS file");
  EXPECT_EQ(s.text(2, 47, 10), "Files: 5  ");
  EXPECT_EQ(s.cursor(), (Cursor{10, 23}));
  // A BASIC program gets type B without a question.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 23}));
  EXPECT_EQ(s.text(10, 23, 13), "PROG        B");
  // A data file of 100 bytes: type D, 7 paragraphs and increment 1 by default,
  // shown only as the blank templates.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 56}));
  EXPECT_EQ(s.text(11, 23, 41), "PRIC        D         000064h        h   ");
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 70}));
  EXPECT_EQ(s.text(11, 70, 8), "    h   ");
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({12, 23}));
  EXPECT_EQ(s.text(11, 45, 30), "000064h    0007h         0001h");
  // An EXE file asks "A/D/H? "; x and Enter without a type are refused.
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(12, "A/D/H? "));
  EXPECT_EQ(s.text(12, 23, 17), "SCAN      A/D/H? ");
  EXPECT_EQ(s.cursor(), (Cursor{12, 40}));
  int bells = s.bells();
  s.type("x");
  expect_error("Error: file type must be A, D or H\a", bells);
  answer_refused("", "Error: file type must be A, D or H\a");
  s.type("h");
  ASSERT_TRUE(s.wait_for_cursor({13, 23}));
  EXPECT_EQ(s.text(12, 23, 20), "SCAN        H       ");
  expect_no_error();
  // 1ST.EXE: its default name would begin with a digit; then a name is required.
  answer_refused("", "Error: handheld file name must begin with a letter\a");
  answer_refused("", "Error: legal handheld file name required\a");
  answer_refused("a_1", "Error: handheld file name must be alphanumeric\a");
  answer_refused("scan", "Error: duplicate handheld file name\a");
  s.type("ab\r");
  ASSERT_TRUE(s.wait_for_row(13, "AB        A/D/H? "));
  s.type("a");
  // The allocated size may not be less than the file needs: 6 is refused, and
  // after that Enter as well; 8 is taken. The increment takes any 1-4 hex digits.
  ASSERT_TRUE(s.wait_for_cursor({14, 23}));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({14, 56}));
  answer_refused("6", "Error: allocated size must be 0-FFFFh and not less than actual size\a");
  EXPECT_EQ(s.text(14, 56, 8), "    h   ");
  answer_refused("", "Error: allocated size must be 0-FFFFh and not less than actual size\a");
  s.type("8\r");
  ASSERT_TRUE(s.wait_for_cursor({14, 70}));
  answer_refused("1G", "Error: size increment must be 0-FFFFh\a");
  answer_refused("", "Error: size increment must be 0-FFFFh\a");
  s.type("ffFF\r");
  ASSERT_TRUE(s.wait_for_row(14, "FFFFh"));
  EXPECT_EQ(s.text(14, 0, 75), "other.dat              OTHE        D         000064h    0008h         FFFFh");
}

TEST_F(ScreenDialogue, RomDataFilesGetNoSizes) {
  write_file(dir_.path() / "PRICES.DAT", std::string(100, 'p'));
  write_file(dir_.path() / "SCAN.EXE", development_exe("code"));
  ScreenSession& s = start_menu();
  s.type("PRICES.DAT");
  s.press(Key::enter);
  s.type("SCAN.EXE");
  s.press(Key::f3);
  ASSERT_TRUE(s.wait_for_row(4, "ROM size (KB): "));
  s.type("000000032\r");  // the widest answer the field takes
  ASSERT_TRUE(s.wait_for_row(5, "Directory number: "));
  s.type("1\r");
  ASSERT_TRUE(s.wait_for_row(1, pass_status));
  EXPECT_EQ(s.text(2, 25, 22), "Directory 1 (32 KB)   ");
  // No output-name prompt follows: the ROM size prompt and its answer are gone.
  EXPECT_EQ(s.row(4), blanks(80));
  EXPECT_EQ(s.row(5), blanks(80));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({11, 23}));
  EXPECT_EQ(s.text(10, 23, 57), "PRIC        D" + blanks(44));
}

TEST_F(ScreenDialogue, TooManyFilesOfferTheMenuAgain) {
  ScreenSession& s = start_menu();
  // Only the first and the 41st entries are used: 41 files all the same.
  s.type("A.DAT");
  for (int i = 0; i < 40; ++i) s.press(Key::enter);
  s.type("B.DAT");
  ASSERT_TRUE(s.wait_for_row(19, "B.DAT"));
  s.press(Key::f3);
  ASSERT_TRUE(s.wait_for_row(4, "ROM size (KB): "));
  s.type("32\r");
  ASSERT_TRUE(s.wait_for_row(5, "Directory number: "));
  int bells = s.bells();
  s.type("1\r");
  expect_error("Error: the number of component files exceeds 31\a", bells);
  ASSERT_TRUE(s.wait_for_row(24, "RAM MDS"));
  EXPECT_EQ(s.text(1, 47, 33), menu_status);
  EXPECT_EQ(s.text(2, 47, 10), "Files: 2  ");
  EXPECT_EQ(s.text(10, 0, 6), "A.DAT ");
  EXPECT_EQ(s.cursor(), (Cursor{10, 0}));
  // RAM holds 127 files: the count passes.
  s.press(Key::f2);
  ASSERT_TRUE(s.wait_for_row(1, pass_status));
  expect_no_error();
  // The pass skips the empty rows and pages to the 41st entry.
  ASSERT_TRUE(s.wait_for_cursor({10, 23}));
  for (int field = 0; field < 3; ++field) s.press(Key::enter);  // name, sizes of a missing file
  ASSERT_TRUE(s.wait_for_row(10, "B.DAT ")) << s.screen();
  EXPECT_EQ(s.cursor(), (Cursor{10, 23}));
  EXPECT_EQ(s.row(11), blanks(80));
}

}  // namespace
}  // namespace screen_test
