#include "platform/host_dos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace platform {
namespace {

class HostDosTest : public ::testing::Test {
 protected:
  // Reads past HostDos, so it sees only bytes already stored: close the handle first. A file that
  // cannot be opened gives an empty string.
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ScratchFolder folder_;
  // Declared after folder_, so it is destroyed first and closes handles a test left open while
  // folder_ still exists.
  HostDos dos_;
};

TEST_F(HostDosTest, SmallPiecesGiveTheSameBytesAsOneWrite) {
  std::string expected;
  // 70000 bytes are four full 16384-byte buffers plus 4464 bytes that only the close stores. The
  // odd factor 7 makes every byte value occur.
  for (int i = 0; i < 70000; ++i) expected.push_back(static_cast<char>(i * 7));
  auto handle = dos_.create("Out.Bin");
  ASSERT_TRUE(handle);
  for (std::size_t pos = 0; pos < expected.size(); pos += 128)
    ASSERT_TRUE(dos_.write(*handle, expected.data() + pos, std::min<std::size_t>(128, expected.size() - pos)));
  ASSERT_TRUE(dos_.close(*handle));
  EXPECT_EQ(contents("Out.Bin"), expected);

  handle = dos_.open("OUT.BIN", Access::read);
  ASSERT_TRUE(handle);
  std::string back;
  char piece[512];
  // A count of zero is the end of the file; a failed read also ends the loop, and the comparison
  // below then shows the missing bytes.
  while (auto got = dos_.read(*handle, piece, sizeof piece)) {
    if (*got == 0) break;
    back.append(piece, *got);
  }
  EXPECT_EQ(back, expected);
  EXPECT_TRUE(dos_.close(*handle));
  // The first close emptied the handle's slot, so the number no longer names a file.
  EXPECT_FALSE(dos_.close(*handle));
}

TEST_F(HostDosTest, SeekReadWriteAndCutMixOnOneHandle) {
  auto handle = dos_.create("F.DAT");
  ASSERT_TRUE(handle);
  ASSERT_TRUE(dos_.write(*handle, std::string_view("0123456789")));
  EXPECT_EQ(dos_.seek(*handle, 0, SeekFrom::current), 10u);
  EXPECT_EQ(dos_.seek(*handle, 2, SeekFrom::start), 2u);
  char two[2];
  // The read-ahead takes all 8 remaining bytes, leaving fd_position at 10 with 6 unread; the
  // handle therefore stands at 10 - 6 = 4, where the next write must land.
  EXPECT_EQ(dos_.read(*handle, two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "23");
  ASSERT_TRUE(dos_.write(*handle, std::string_view("ab")));  // at 4, after the read
  EXPECT_EQ(dos_.seek(*handle, -3, SeekFrom::end), 7u);
  ASSERT_TRUE(dos_.write(*handle, nullptr, 0));  // cut at 7
  EXPECT_EQ(dos_.seek(*handle, 0, SeekFrom::end), 7u);
  // 7 - 8 = -1 lies before the start of the file, so the seek is refused.
  EXPECT_FALSE(dos_.seek(*handle, -8, SeekFrom::end));
  ASSERT_TRUE(dos_.close(*handle));
  EXPECT_EQ(contents("F.DAT"), "0123ab6");
  EXPECT_EQ(file_length("f.dat"), 7u);
}

TEST_F(HostDosTest, AnotherHandleSeesWhatWasWrittenSoFar) {
  auto writer = dos_.create("OUT.%%%");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(dos_.write(*writer, std::string_view("records")));
  // Opening stores the writer's buffered bytes first, matching the file by its id; that is why the
  // hard link below works too.
  auto reader = dos_.open("out.%%%", Access::read);
  ASSERT_TRUE(reader);
  EXPECT_EQ(dos_.seek(*reader, 0, SeekFrom::end), 7u);
  EXPECT_TRUE(dos_.close(*reader));
  ASSERT_TRUE(dos_.write(*writer, std::string_view("!")));
  std::filesystem::create_hard_link("OUT.%%%", "LINKED");  // the same file under another name
  reader = dos_.open("LINKED", Access::read);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(dos_.file_id(*reader));
  EXPECT_EQ(dos_.seek(*reader, 0, SeekFrom::end), 8u);
  EXPECT_TRUE(dos_.rename("OUT.%%%", "OUT.MDS"));
  // The handle stays on the same file after the rename, so this byte follows the "!" in OUT.MDS.
  EXPECT_TRUE(dos_.write(*writer, std::string_view("+")));
  EXPECT_TRUE(dos_.close(*writer));
  EXPECT_EQ(dos_.seek(*reader, 0, SeekFrom::end), 9u);  // the length now, not the one file_id saw
  EXPECT_TRUE(dos_.close(*reader));
  EXPECT_EQ(contents("OUT.MDS"), "records!+");
}

TEST_F(HostDosTest, LengthsAreThoseAnOpenWouldFind) {
  std::ofstream("data.bin") << "12345";
  std::ofstream("locked.bin") << "abc";
  std::filesystem::permissions("locked.bin", std::filesystem::perms::none);
  std::filesystem::create_directory("dir");
  std::filesystem::create_symlink("/dev/null", "null.dev");
  std::filesystem::create_symlink("no-such-target", "dangling");
  auto writer = dos_.create("OUT.%%%");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(dos_.write(*writer, std::string_view("records")));  // still in the buffer
  struct Case {
    std::string_view name;
    std::optional<std::uint32_t> length;
  };
  const Case cases[] = {
      {"DATA.BIN", 5u},
      {"A:data.bin", 5u},
      {"OUT.%%%", 7u},  // what was written so far
      {"NULL.DEV", 0u},
      {"LOCKED.BIN", ::geteuid() == 0 ? std::optional<std::uint32_t>(3u) : std::nullopt},
      {"DIR", std::nullopt},
      {"DANGLING", std::nullopt},
      {"MISSING.BIN", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_.length_of(c.name), c.length) << c.name;
    // The qualified call bypasses the override, so both ways of finding a length must agree.
    EXPECT_EQ(dos_.Dos::length_of(c.name), c.length) << c.name << " opened";
  }
  EXPECT_TRUE(dos_.close(*writer));
}

// A file is measured when the command file is read and opened later: whatever
// happened to it in between, the open finds it as it is then.
TEST_F(HostDosTest, AFileMeasuredEarlierIsOpenedAsItIsNow) {
  struct Case {
    std::string_view change;
    std::optional<std::string> bytes;  // nullopt: the open fails
    bool regular = true;
  };
  const Case cases[] = {
      {"none", "12345"},       {"longer", "1234567"},      {"shorter", "12"},
      {"same length", "abcde"}, {"rewritten here", "xy"},  {"a folder", std::nullopt},
      {"a device", "", false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("F.DAT");
    std::ofstream("F.DAT") << "12345";
    ASSERT_EQ(dos_.length_of("F.DAT"), 5u);
    if (c.change == "rewritten here") {
      auto writer = dos_.open("F.DAT", Access::write);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(dos_.write(*writer, std::string_view("xy")));
      ASSERT_TRUE(dos_.write(*writer, nullptr, 0));
      ASSERT_TRUE(dos_.close(*writer));
    } else if (c.change == "a folder" || c.change == "a device") {
      std::filesystem::remove("F.DAT");
      if (c.change == "a folder") std::filesystem::create_directory("F.DAT");
      else std::filesystem::create_symlink("/dev/zero", "F.DAT");
    } else if (c.change != "none") {
      std::ofstream("F.DAT", std::ios::trunc) << *c.bytes;
    }
    auto reader = dos_.open("F.DAT", Access::read);
    ASSERT_EQ(reader.has_value(), c.bytes.has_value()) << c.change;
    if (!reader) continue;
    const auto opened = dos_.opened_file(*reader);
    ASSERT_TRUE(opened) << c.change;
    EXPECT_EQ(opened->regular, c.regular) << c.change;
    if (c.regular) {
      EXPECT_EQ(opened->length, c.bytes->size()) << c.change;
      EXPECT_EQ(dos_.seek(*reader, 0, SeekFrom::end), c.bytes->size()) << c.change;
      EXPECT_EQ(dos_.seek(*reader, 1, SeekFrom::start), 1u) << c.change;
      char got[16] = {};
      EXPECT_EQ(dos_.read(*reader, got, sizeof got), c.bytes->size() - 1) << c.change;
      EXPECT_EQ(std::string_view(got, c.bytes->size() - 1), c.bytes->substr(1)) << c.change;
    }
    EXPECT_TRUE(dos_.close(*reader));
  }
}

TEST_F(HostDosTest, ASeekBackGivesTheBytesReadAheadUntilThisProcessChangesTheFile) {
  std::ofstream("F.DAT") << "abcdef";
  auto reader = dos_.open("F.DAT", Access::read);
  ASSERT_TRUE(reader);
  char got[3] = {};  // less than the file: the rest stays read ahead
  const auto read_from_start = [&] {
    EXPECT_EQ(dos_.seek(*reader, 0, SeekFrom::start), 0u);
    const auto count = dos_.read(*reader, got, sizeof got);
    return std::string(got, count.value_or(0));
  };
  EXPECT_EQ(read_from_start(), "abc");
  EXPECT_EQ(read_from_start(), "abc");
  auto writer = dos_.create("F.DAT");  // cut to nothing
  ASSERT_TRUE(writer);
  EXPECT_EQ(read_from_start(), "");
  ASSERT_TRUE(dos_.write(*writer, std::string_view("XY")));
  ASSERT_TRUE(dos_.close(*writer));
  EXPECT_EQ(read_from_start(), "XY");
  EXPECT_TRUE(dos_.close(*reader));
}

TEST_F(HostDosTest, NamesAreMatchedWithoutRegardToCase) {
  std::ofstream("prog.cmd") << "RAM";
  EXPECT_TRUE(dos_.open("A:PROG.CMD", Access::read));
  EXPECT_FALSE(dos_.open("PROG.MDS", Access::read));
  auto created = dos_.create("PROG.CMD");  // replaces prog.cmd instead of adding a twin
  ASSERT_TRUE(created);
  ASSERT_TRUE(dos_.close(*created));
  EXPECT_TRUE(std::filesystem::exists("prog.cmd"));
  EXPECT_EQ(std::filesystem::file_size("prog.cmd"), 0u);
  EXPECT_FALSE(dos_.rename("PROG.CMD", "Prog.Cmd"));  // target exists (the same file)
  std::ofstream("other") << "x";
  // The host's own rename would replace an existing target, so HostDos has to look for one
  // beforehand.
  EXPECT_FALSE(dos_.rename("OTHER", "PROG.CMD"));
  EXPECT_TRUE(dos_.rename("PROG.CMD", "New.Cbk"));
  EXPECT_TRUE(std::filesystem::exists("New.Cbk"));
  EXPECT_TRUE(dos_.remove("NEW.CBK"));
  EXPECT_FALSE(dos_.remove("NEW.CBK"));
  std::filesystem::create_directory("dir");
  EXPECT_FALSE(dos_.remove("DIR"));
  // The host can open a folder for reading, so the refusal comes from checking its status.
  EXPECT_FALSE(dos_.open("DIR", Access::read));
  EXPECT_FALSE(dos_.create("DIR"));
}

TEST_F(HostDosTest, AFailedWriteIsReportedAndStaysFailed) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", "full.dat");
  auto handle = dos_.open("FULL.DAT", Access::write);
  ASSERT_TRUE(handle);
  std::string block(256 * 1024, 'x');  // more than a handle buffers
  EXPECT_FALSE(dos_.write(*handle, block));
  EXPECT_FALSE(dos_.write(*handle, std::string_view("y")));
  EXPECT_FALSE(dos_.close(*handle));

  handle = dos_.open("FULL.DAT", Access::write);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(dos_.write(*handle, std::string_view("small")));  // still in the buffer
  EXPECT_FALSE(dos_.close(*handle));                            // the loss is reported here
}

TEST_F(HostDosTest, TestDosCapturesTheConsoleAndTheExit) {
  TestDos test;
  test.write_string("Incorrect DOS version\r\n");
  EXPECT_TRUE(test.write(stdout_handle, std::string_view("\x1b[=7l")));
  EXPECT_EQ(test.console(), "Incorrect DOS version\r\n\x1b[=7l");
  try {
    test.exit(3);
    // Reached only if exit returns instead of throwing.
    FAIL();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 3);
    EXPECT_FALSE(exit.terminated);
  }
}

}  // namespace
}  // namespace platform
