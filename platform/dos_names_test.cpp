/*
 * Checks how DOS names become host paths in three ways: for a file that must already exist, for
 * one about to be created, and for a name taken as it is spelled. The tests work on a small
 * mixed-case tree that the fixture lays out before each of them. They compare whole path strings,
 * so a wrongly cased folder fails just as a wrong file name does.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/scratch_folder.h"

namespace platform {
namespace {

class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("Sub/deeper");
    std::ofstream("Sub/deeper/Prog.Exe") << "x";
    std::ofstream("top.mds") << "x";
  }
  // Constructed before SetUp() runs, so it is in place when the relative paths there are created.
  ScratchFolder folder_;
};

TEST_F(DosNamesTest, ExistingNamesAreFoundWhateverTheirCase) {
  struct Case {
    std::string_view dos_name;
    std::optional<std::string> host;
  };
  // The ".." stays in the expected path, as parts are matched but not folded together. A bare
  // drive or a trailing backslash names no entry and gives nullopt.
  const Case cases[] = {
      {"TOP.MDS", "top.mds"},
      {"A:TOP.MDS", "top.mds"},
      {"c:top.Mds", "top.mds"},
      {"SUB\\DEEPER\\PROG.EXE", "Sub/deeper/Prog.Exe"},
      {"sub/Deeper/prog.exe", "Sub/deeper/Prog.Exe"},
      {"A:sub\\deeper\\..\\deeper\\PROG.EXE", "Sub/deeper/../deeper/Prog.Exe"},
      {".\\top.mds", "./top.mds"},
      {"SUB", "Sub"},
      {"C:\\SUB\\DEEPER\\PROG.EXE", "Sub/deeper/Prog.Exe"},
      {"SUB.\\DEEPER\\PROG.EXE", "Sub/deeper/Prog.Exe"},  // "NAME." is NAME with no extension
      {"/NO-SUCH-FOLDER-HERE/X", std::nullopt},
      {"MISSING.MDS", std::nullopt},
      {"NOPE\\PROG.EXE", std::nullopt},
      {"", std::nullopt},
      {"A:", std::nullopt},
      {"SUB\\", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host_path_for_existing(c.dos_name), c.host) << c.dos_name;
}

TEST_F(DosNamesTest, NewNamesKeepTheirCaseInsideExistingFolders) {
  // Only the existing folder takes the host's spelling: SUB becomes Sub, while New.%%% stays as
  // given.
  EXPECT_EQ(host_path_for_new("SUB\\New.%%%"), "Sub/New.%%%");
  EXPECT_EQ(host_path_for_new("TOP.MDS"), "top.mds");  // an existing file is replaced
  EXPECT_EQ(host_path_for_new("NOPE\\NEW.MDS"), std::nullopt);
  EXPECT_EQ(host_path_for_new("A:\\sub\\X.MDS"), "Sub/X.MDS");
  EXPECT_EQ(host_path_for_new("/tmp/X.MDS"), "/tmp/X.MDS");
  EXPECT_EQ(host_path_for_new("OUT."), "OUT");
  // The explicit length carries the NUL into the view; from the literal alone it would end after
  // "A".
  EXPECT_EQ(host_path_for_new(std::string_view("A\0B", 3)), std::nullopt);
}

TEST_F(DosNamesTest, AnExactSpellingWinsOverOtherCases) {
  std::ofstream("TOP.MDS") << "y";
  if (std::filesystem::equivalent("TOP.MDS", "top.mds")) GTEST_SKIP() << "case-insensitive host file system";
  EXPECT_EQ(host_path_for_existing("TOP.MDS"), "TOP.MDS");
  EXPECT_EQ(host_path_for_existing("top.mds"), "top.mds");
  // 'T' is 54h and 't' is 74h, so TOP.MDS comes first.
  EXPECT_EQ(host_path_for_existing("Top.mds"), "TOP.MDS");  // first in byte order
}

// Spelled names are looked up nowhere: a plain file name stands as it is.
TEST_F(DosNamesTest, SpelledNamesKeepEveryCase) {
  struct Case {
    std::string_view dos;
    std::optional<std::string> host;
  };
  // SUB keeps its capitals here although the folder on disk is Sub. "AB:" is no drive prefix,
  // since a drive is one letter.
  const Case cases[] = {
      {"R001.DAT", "R001.DAT"}, {"name.", "name"},       {".", "."},           {"..", ".."},
      {"A:x.Dat", "x.Dat"},     {"SUB\\x", "SUB/x"},   {"\\Root/x.", "/Root/x"}, {"AB:C", "AB:C"},
      {"", std::nullopt},       {"X\\", std::nullopt}, {std::string_view("A\0B", 3), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host_path_as_spelled(c.dos), c.host) << c.dos;
}

}  // namespace
}  // namespace platform
