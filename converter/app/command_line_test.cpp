/*
 * Checks how a command tail is split and how one argument is resolved into a start request. The
 * resolving tests share a fixture with a scratch folder and a test DOS whose console text can be
 * read back. They create a command file where one should be found or deliberately ignored, then
 * look at the request, the job fields and the console.
 */
#include "converter/app/command_line.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

TEST(CommandTail, SplitsAtBlanksOnly) {
  struct Case {
    std::string_view tail;
    std::vector<std::string> words;
  };
  // A tab stays inside its word, and of 18 words the last two are lost, leaving 16 after the empty
  // slot.
  const Case cases[] = {
      {"", {""}},
      {"   ", {""}},
      {" PROG", {"", "PROG"}},
      {"  A   B ", {"", "A", "B"}},
      {" A\tB", {"", "A\tB"}},
      {" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
       {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_tail(c.tail), c.words) << c.tail;
  // DOS hands over at most 126 characters.
  std::string long_tail = " " + std::string(125, 'A') + "BBB";
  // The tail is 129 characters long; the cut at 126 keeps the blank and the 125 A's, and the B's
  // are gone.
  EXPECT_EQ(split_command_tail(long_tail)[1].size(), 125u);
}

class StartRequestTest : public ::testing::Test {
 protected:
  std::optional<StartRequest> resolve(std::string_view argument) {
    // The job is set up afresh for each argument, so several calls in one test do not see each
    // other's names.
    init_job(job_, argument.starts_with('@') ? RunMode::command_file : RunMode::interactive);
    return resolve_start_request(job_, argument);
  }

  platform::ScratchFolder folder_;
  platform::TestDos dos_;
  // Declared after dos_, so it is destroyed first and the test DOS outlives its time in use.
  platform::ScopedDos in_use_{dos_};
  ConversionJob job_;
};

TEST_F(StartRequestTest, CommandFileIsFoundWhateverItsCase) {
  std::ofstream("prog.cmd") << "RAM\r\n";
  auto request = resolve("Prog");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, StartKind::interactive_from_command_file);
  EXPECT_EQ(request->name, "Prog");
  EXPECT_EQ(job_.command_line_name, "Prog");
  // With a command file present no output name is derived from the argument; the slot stays empty.
  EXPECT_TRUE(job_.output_names[0].empty());
}

TEST_F(StartRequestTest, WithoutCommandFileTheMdsFileIsNamed) {
  auto request = resolve("prog");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, StartKind::interactive_on_mds);
  EXPECT_EQ(request->name, "prog.MDS");  // typed case kept, extension in capitals
  EXPECT_EQ(job_.output_names[0], "prog.MDS");
  EXPECT_TRUE(dos_.console().empty());
}

// PROG.CMD exists on purpose: a lookup would succeed and give the other start kind. The output
// name checked at the end comes from the last argument, "PROG.MDS:", whose colon is gone.
TEST_F(StartRequestTest, MdsArgumentNeverLooksForACommandFile) {
  std::ofstream("PROG.CMD") << "RAM\r\n";
  for (std::string_view argument : {"PROG.MDS", "prog.mds", "PROG.MDS:"}) {
    auto request = resolve(argument);
    ASSERT_TRUE(request) << argument;
    EXPECT_EQ(request->kind, StartKind::interactive_on_mds) << argument;
  }
  EXPECT_EQ(job_.output_names[0], "PROG.MDS");
}

TEST_F(StartRequestTest, CommandFileRunTakesTheTextAfterTheAt) {
  auto request = resolve("@JOB");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, StartKind::command_file_run);
  EXPECT_EQ(request->name, "JOB");
  EXPECT_EQ(job_.command_line_name, "JOB");
}

TEST_F(StartRequestTest, NameErrorsPrintTheirMessage) {
  struct Case {
    std::string_view argument;
    std::string_view console;
  };
  // The first three names have 21 characters before any dot, one over the limit. The others are
  // short enough and fail only the legality check, which comes after the command file lookup, or
  // without one for "a|b.mds". Messages quote the argument as typed, not the name with its
  // extension added.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTU",
       "Error: file name \"ABCDEFGHIJKLMNOPQRSTU\"\r\r\n       is longer than 20 characters\a"},
      {"@ABCDEFGHIJKLMNOPQRSTU",
       "Error: command file name \"ABCDEFGHIJKLMNOPQRSTU\"\r\r\n       is longer than 20 characters\a"},
      {"ABCDEFGHIJKLMNOPQRSTU.MDS",
       "Error: file name \"ABCDEFGHIJKLMNOPQRSTU.MDS\"\r\r\n       is longer than 20 characters\a"},
      {"CON", "Error: illegal output file name \"CON\"\a"},
      {"COM1", "Error: illegal output file name \"COM1\"\a"},
      {"A*B", "Error: illegal output file name \"A*B\"\a"},
      {"a|b.mds", "Error: illegal output file name \"a|b.mds\"\a"},
  };
  for (const auto& c : cases) {
    // Cleared before each case because the comparison is with the whole console text.
    dos_.clear_console();
    EXPECT_FALSE(resolve(c.argument)) << c.argument;
    EXPECT_EQ(dos_.console(), c.console) << c.argument;
  }
}

// The limit applies to the base name alone: with ".MDS" added the accepted name has 24 characters.
TEST_F(StartRequestTest, TwentyCharactersAreStillAccepted) {
  auto request = resolve("ABCDEFGHIJKLMNOPQRST");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->name, "ABCDEFGHIJKLMNOPQRST.MDS");
  EXPECT_TRUE(resolve("@ABCDEFGHIJKLMNOPQRST"));
}

}  // namespace
}  // namespace orvel
