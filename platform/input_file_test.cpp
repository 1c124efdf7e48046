#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/scratch_folder.h"

namespace {

using platform::InputError;
using platform::InputLimit;
using platform::InputLines;
using platform::read_input_file;

constexpr InputLimit ten_bytes{10, "the test's limit"};

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// What read_input_file gives, or the text of its error.
std::string outcome(const std::string& name, InputLimit limit = ten_bytes) {
  try {
    return "read: " + read_input_file(name, limit);
  } catch (const InputError& e) {
    return e.what();
  }
}

TEST(InputFile, ReadsWithinItsLimitAndNamesEveryFault) {
  platform::ScratchFolder here;
  write_file("TEN", "0123456789");
  write_file("ELEVEN", "0123456789A");
  write_file("EMPTY", "");
  ::mkdir("FOLDER", 0755);
  struct Case {
    std::string name, outcome;
  };
  const Case cases[] = {
      {"TEN", "read: 0123456789"},
      {"EMPTY", "read: "},
      {"ELEVEN", "ELEVEN is larger than 10 bytes, the test's limit"},
      {"FOLDER", "FOLDER is a folder, not a file"},
      {"MISSING", "cannot open MISSING: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.name), c.outcome) << c.name;
}

// A FIFO has no size to check beforehand: the limit holds while it is read, and an
// endless writer is cut off after one byte more than the limit.
TEST(InputFile, AnEndlessFifoIsRefusedAsItIsRead) {
  platform::ScratchFolder here;
  ASSERT_EQ(::mkfifo("ENDLESS", 0644), 0);
  ::signal(SIGPIPE, SIG_IGN);  // the writer learns of the reader's end from its write
  std::thread writer([] {
    std::ofstream fifo("ENDLESS", std::ios::binary);
    const std::string block(4096, 'x');
    while (fifo.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  });
  EXPECT_EQ(outcome("ENDLESS", InputLimit{1u << 10, "one"}), "ENDLESS is larger than 1 KB, one");
  writer.join();  // its write fails once the reader has closed the FIFO
}

TEST(InputLines, GivesLinesOfAtMostTheLongestLength) {
  platform::ScratchFolder here;
  write_file("SCRIPT", "one\n\nthree\r\nlast");
  InputLines lines("SCRIPT", 6);
  std::string line;
  for (const std::string expected : {"one", "", "three\r", "last"}) {
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(lines.next(line));
  EXPECT_EQ(lines.line_number(), 4u);

  write_file("LONG", "short\ntoo long\n");
  InputLines long_lines("LONG", 7);
  ASSERT_TRUE(long_lines.next(line));
  try {
    long_lines.next(line);
    ADD_FAILURE() << "a line of 8 characters passed a limit of 7";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "LONG:2: the line is longer than 7 characters");
  }

  ::mkdir("FOLDER", 0755);
  EXPECT_THROW(InputLines("FOLDER", 7), InputError);
}

}  // namespace
