// Whole interactive runs of orvel on an 80 x 25 pseudo-terminal: a job built on
// the screen is converted, its command file repeats the conversion unattended,
// and a later run starts from what the first one left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/program_runner.h"
#include "tests/screen_files.h"
#include "platform/scratch_folder.h"
#include "tests/screen_harness.h"

namespace screen_test {
namespace {

using kit_test_support::program_path;

class ScreenSessionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.path() / "PROG.EXE", development_exe(std::string(300, '\x90')));
    write_file(dir_.path() / "HAND.EXE", development_exe(std::string(40, '\xC3')));
    write_file(dir_.path() / "DATA.DAT", std::string(100, 'd'));
  }
  ScreenSession& start(const std::string& argument) {
    session_ = std::make_unique<ScreenSession>(program_path("orvel"), std::vector<std::string>{argument},
                                               dir_.path());
    return *session_;
  }
  // Types the development system file names, one row each.
  void enter_names(const std::vector<std::string>& names) {
    ScreenSession& s = *session_;
    ASSERT_TRUE(s.wait_for_row(1, "Status: Entering dev. sys. names")) << s.screen();
    for (std::size_t i = 0; i < names.size(); ++i) {
      s.type(names[i]);
      if (i + 1 < names.size()) s.press(Key::enter);
    }
    ASSERT_TRUE(s.wait_for_row(10 + static_cast<int>(names.size()) - 1, names.back()));
  }
  // Answers at the field where the cursor waits: `answer` and Enter, once the
  // cursor stands at `where`.
  void answer_at(Cursor where, const std::string& answer) {
    ScreenSession& s = *session_;
    ASSERT_TRUE(s.wait_for_cursor(where)) << s.screen();
    s.type(answer);
    if (answer.size() != 1 || where.column != 40) s.press(Key::enter);  // the type prompt takes one key
  }
  // The end of a finished run: the summary stays, the key labels are gone, the
  // cursor stands below it, where the shell's prompt comes, and the terminal
  // never scrolled.
  void expect_tidy_end(const std::string& summary) {
    ScreenSession& s = *session_;
    EXPECT_EQ(s.wait_exit(), 0) << s.screen();
    EXPECT_EQ(s.text(1, 47, 33), "Status: Conversion finished      ");
    EXPECT_EQ(s.row(22), summary + blanks(80 - static_cast<int>(summary.size()))) << s.screen();
    EXPECT_TRUE(s.row(23).starts_with("Space required in handheld: "));
    EXPECT_EQ(s.row(24), blanks(80));
    EXPECT_EQ(s.cursor(), (Cursor{24, 0}));  // row 23, then the line end before the prompt
    EXPECT_EQ(s.scrolled_lines(), 0);
  }
  // `orvel @NAME` repeats the conversion: the same MDS and listing files again.
  void expect_command_file_repeats(const std::string& name) {
    const std::string mds = read_file(dir_.path() / (name + ".MDS")), listing = read_file(dir_.path() / (name + ".MMP"));
    ASSERT_FALSE(mds.empty());
    ASSERT_FALSE(listing.empty());
    auto result = kit_test_support::run_program(program_path("orvel"), {"@" + name}, dir_.path());
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(dir_.path() / (name + ".MDS")), mds);
    EXPECT_EQ(read_file(dir_.path() / (name + ".MMP")), listing);
    EXPECT_EQ(read_file(dir_.path() / (name + ".MBK")), mds);  // the first result, kept as backup
  }

  platform::ScratchFolder dir_;
  std::unique_ptr<ScreenSession> session_;
};

TEST_F(ScreenSessionRun, RamJobBuiltOnScreenIsRepeatedByItsCommandFile) {
  ScreenSession& s = start("SHOP");
  enter_names({"PROG.EXE", "HAND.EXE", "DATA.DAT"});
  s.press(Key::f2);
  answer_at({10, 23}, "");   // PROG, the default name
  answer_at({10, 40}, "a");  // A/D/H?
  answer_at({11, 23}, "");
  answer_at({11, 40}, "h");
  answer_at({12, 23}, "");
  answer_at({12, 56}, "");    // 7 paragraphs
  answer_at({12, 70}, "20");  // increment 20h
  expect_tidy_end("3 component files converted to 1 output file.");
  EXPECT_EQ(s.row(10).substr(0, 36), "PROG.EXE               PROG        A");
  EXPECT_EQ(s.row(12).substr(0, 75), "DATA.DAT               DATA        D         000064h    0007h         0020h");
  EXPECT_EQ(read_file(dir_.path() / "SHOP.CMD"),
            "RAM\r\nSHOP.MDS\r\n*\r\nPROG.EXE(PROG)\tA\r\nHAND.EXE(HAND)\tH\r\nDATA.DAT(DATA)\tD\t0007\t0020\r\n*\r\n");
  expect_command_file_repeats("SHOP");
}

TEST_F(ScreenSessionRun, RomJobBuiltOnScreenIsRepeatedByItsCommandFile) {
  ScreenSession& s = start("BANK");
  enter_names({"PROG.EXE", "DATA.DAT"});
  s.press(Key::f3);
  answer_at({4, 40}, "64");
  answer_at({5, 43}, "2");
  ASSERT_TRUE(s.wait_for_row(4, "Output file 1 [BANK.MDS]: "));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(4, "Output file 2 [.MDS]: "));
  s.type("BANK2\r");
  answer_at({10, 23}, "prg");
  answer_at({10, 40}, "a");
  answer_at({11, 23}, "");  // a data file in a ROM: no sizes
  // 64 KB ROM, but the contents fill one 32 KB output file: the second name goes.
  expect_tidy_end("2 component files converted to 1 output file.");
  EXPECT_EQ(s.text(2, 0, 25), "BANK.MDS" + blanks(17));
  EXPECT_EQ(s.text(3, 0, 25), blanks(25));
  EXPECT_EQ(s.text(2, 25, 22), "Directory 2 (64 KB)   ");
  EXPECT_EQ(read_file(dir_.path() / "BANK.CMD"),
            "ROM\t64\t2\r\nBANK.MDS\r\nBANK2.MDS\r\n*\r\nPROG.EXE(PRG)\tA\r\nDATA.DAT(DATA)\tD\r\n*\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "BANK2.MDS"));
  expect_command_file_repeats("BANK");
}

TEST_F(ScreenSessionRun, ExistingMdsFileIsReadBackIntoTheTable) {
  write_file(dir_.path() / "OLD.CMD",
             "RAM\r\nOLD\r\n*\r\nPROG.EXE(PROG)\tA\r\nHAND.EXE(HAND)\tH\r\nDATA.DAT(DATA)\tD\t0009\t0002\r\n*\r\n");
  ASSERT_EQ(kit_test_support::run_program(program_path("orvel"), {"@OLD"}, dir_.path()).exit_code, 0);
  ScreenSession& s = start("OLD.MDS");  // the MDS file, not the command file of the same name
  ASSERT_TRUE(s.wait_for_row(1, "Status: Entering dev. sys. names")) << s.screen();
  EXPECT_EQ(s.text(1, 25, 12), "RAM MDS file");
  EXPECT_EQ(s.text(2, 0, 7), "OLD.MDS");
  EXPECT_EQ(s.text(2, 47, 10), "Files: 3  ");
  EXPECT_EQ(s.row(10).substr(0, 61), "PROG.EXE               PROG        A         00012Ch    0013h");
  EXPECT_EQ(s.row(11).substr(0, 36), "HAND.EXE               HAND        H");
  EXPECT_EQ(s.row(12).substr(0, 75), "DATA.DAT               DATA        D         000064h    0009h         0002h");
  EXPECT_EQ(s.cursor(), (Cursor{10, 0}));
  // Choosing RAM asks for the output name with the loaded one in brackets.
  s.press(Key::f2);
  ASSERT_TRUE(s.wait_for_row(4, "Output file [OLD.MDS]: ")) << s.screen();
  EXPECT_EQ(s.cursor(), (Cursor{4, 48}));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({10, 23})) << s.screen();
  EXPECT_EQ(s.row(4), blanks(80));
  EXPECT_EQ(s.text(2, 0, 25), "OLD.MDS" + blanks(18));
  s.press(Key::f1);
  EXPECT_EQ(s.wait_exit(), 1);
}

// A ROM read back: Enter at the ROM size and directory prompts keeps its geometry.
TEST_F(ScreenSessionRun, RomReadBackKeepsItsGeometryOnEnter) {
  write_file(dir_.path() / "ROMJOB.CMD", "ROM\t64\t2\r\nLOW\r\nHIGH\r\n*\r\nPROG.EXE(PROG)\tA\r\n*\r\n");
  ASSERT_EQ(kit_test_support::run_program(program_path("orvel"), {"@ROMJOB"}, dir_.path()).exit_code, 0);
  ScreenSession& s = start("LOW.MDS");
  ASSERT_TRUE(s.wait_for_row(1, "Status: Entering dev. sys. names")) << s.screen();
  EXPECT_EQ(s.text(1, 25, 12), "ROM MDS file");
  EXPECT_EQ(s.text(2, 25, 22), "Directory 2 (64 KB)   ");
  EXPECT_EQ(s.text(10, 0, 36), "PROG.EXE               PROG        A");
  s.press(Key::f3);
  ASSERT_TRUE(s.wait_for_cursor({4, 40}));
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_cursor({5, 43})) << s.screen();
  s.press(Key::enter);
  ASSERT_TRUE(s.wait_for_row(4, "Output file 1 [LOW.MDS]: ")) << s.screen();
  EXPECT_EQ(s.row(22), blanks(80));
  EXPECT_EQ(s.text(2, 25, 22), "Directory 2 (64 KB)   ");
  s.press(Key::f1);
  EXPECT_EQ(s.wait_exit(), 1);
}

// A loaded entry whose name was wiped is dropped by the handheld-name pass, and
// its row no longer shows what it held.
TEST_F(ScreenSessionRun, EntryWithoutNameLeavesTheTableInTheHandheldPass) {
  write_file(dir_.path() / "OLD.CMD",
             "RAM\r\nOLD\r\n*\r\nPROG.EXE(PROG)\tA\r\nHAND.EXE(HAND)\tH\r\nDATA.DAT(DATA)\tD\t0009\t0002\r\n*\r\n");
  ScreenSession& s = start("OLD");
  ASSERT_TRUE(s.wait_for_row(11, "HAND.EXE               HAND        H")) << s.screen();
  s.press(Key::down);
  s.press_ctrl('u');
  ASSERT_TRUE(s.wait_for_row(11, blanks(23) + "HAND        H")) << s.screen();
  s.press(Key::f2);
  ASSERT_TRUE(s.wait_for_row(4, "Output file [OLD.MDS]: ")) << s.screen();
  s.press(Key::enter);
  answer_at({10, 23}, "");
  answer_at({10, 40}, "a");
  ASSERT_TRUE(s.wait_for_cursor({12, 23})) << s.screen();
  EXPECT_EQ(s.row(11), blanks(80));
  EXPECT_EQ(s.text(2, 47, 10), "Files: 2  ");
  s.press(Key::f1);
  EXPECT_EQ(s.wait_exit(), 1);
}

TEST_F(ScreenSessionRun, CommandFileWithErrorsIsAnnouncedOnTheFirstScreen) {
  write_file(dir_.path() / "BAD.CMD", "RAM\r\nBAD\r\n*\r\nPROG.EXE(PROG)\tA\r\nDATA.DAT(DATA)\tX\r\n*\r\n");
  ScreenSession& s = start("BAD");
  const std::string warning = "Warning: error occurred while processing command file";
  ASSERT_TRUE(s.wait_for_row(22, warning)) << s.screen();
  EXPECT_TRUE(s.inverse(22, 0));
  EXPECT_FALSE(s.inverse(22, static_cast<int>(warning.size())));
  EXPECT_GE(s.bells(), 1);
  // The entries read stay in the table for the user to correct.
  EXPECT_EQ(s.text(10, 0, 8), "PROG.EXE");
  EXPECT_EQ(s.text(2, 0, 7), "BAD.MDS");
  // The next successful action takes the warning away.
  s.press(Key::down);
  ASSERT_TRUE(s.wait_for_row(22, blanks(80)));
}

}  // namespace
}  // namespace screen_test
