/*
 * Checks that the reader rebuilds a job from what the converter writes, and that it refuses bad
 * files and leaves them as they were. A test either converts a small table and reads the result
 * back, or hands a text built with record() to read_text. Both ways go through read_mds_file, so a
 * refusal arrives as a ProgramExit and a console message. The last test puts a DOS with failing
 * reads in place, to tell a broken read from a short file.
 */
#include "converter/conversion/mds_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "converter/conversion/conversion_fixture.h"
#include "converter/job/error_table.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace orvel {
namespace {

class MdsReaderTest : public testing::ConversionFixture {
 protected:
  // Converts the table as it stands, then reads the result back into a fresh job.
  void convert_and_read_back() {
    ASSERT_EQ(convert(), -1);
    // Copied before init_job resets the job, and put back afterwards, because read_mds_file takes
    // the file to read from output_names[0].
    const std::string output(job.output_names[0].view());
    init_job(job, RunMode::interactive);
    job.output_names[0] = output;
    ASSERT_EQ(read_mds_file(job), MdsReadResult::loaded);
  }
  // read_mds_file on `text`: the exit code of the fatal exit, or -1.
  int read_text(const std::string& text) {
    write_file("OUT.MDS", text);
    try {
      read_mds_file(job);
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
  static std::string record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                            const std::string& trailer = "") {
    // Room for the most data bytes a record's one-byte length can state. The encoded line has no
    // line end yet, so the trailer names can follow it before the CR LF.
    char line[mds::record_chars(255)];
    char* end = mds::encode_record(line, type, address, data.data(), data.size());
    return std::string(line, end) + trailer + "\r\n";
  }
};

TEST_F(MdsReaderTest, RamFileGivesBackNamesTypesAndSizes) {
  write_file("SCAN.EXE", exe(std::string(40, 's')));
  write_file("PRICES.DAT", std::string(100, 'p'));
  add(0, "A:SCAN.EXE", "SCAN", 'H');
  add_data(1, "PRICES.DAT", "PRCS", 0x40, 0x10);
  convert_and_read_back();
  EXPECT_EQ(job.mds_kind, MdsKind::ram);
  EXPECT_EQ(job.component_count, 2);
  const ComponentEntry& scan = job.components[0];
  EXPECT_EQ(scan.dev_name.view(), "A:SCAN.EXE");
  EXPECT_EQ(scan.handheld_name.view(), "SCAN");
  EXPECT_EQ(scan.file_type, 'H');
  // Two full records of 16 bytes and one of 8: the reader computes 2 * 16 + 8 = 40.
  EXPECT_EQ(scan.actual_size, 40u);
  EXPECT_EQ(scan.allocated_paras, 3);
  const ComponentEntry& prices = job.components[1];
  // For a data file the reader adds up the record lengths, so the size is that of the contents and
  // not of the 40h paragraphs allocated.
  EXPECT_EQ(prices.actual_size, 100u);
  EXPECT_EQ(prices.allocated_paras, 0x40);
  EXPECT_EQ(prices.increment_paras, 0x10);
  EXPECT_EQ(prices.error_code, errors::none);
  EXPECT_EQ(prices.attempted, 0);
}

TEST_F(MdsReaderTest, RamFileWithoutTrailersGetsNamesFromTheTypes) {
  // SCAN is allocated one paragraph and has one short record of 3 bytes. LOG is followed at once
  // by the next directory record, which is legal for a data file and gives size 0.
  const std::string text = record(3, 0, {'S', 'C', 'A', 'N', 'A', 0, 1, 0, 0, 0}) + record(0, 0, {1, 2, 3}) +
                           record(3, 0, {'L', 'O', 'G', 0, 'D', 0, 0, 0, 1, 0}) +
                           // A program of 0 paragraphs (an EXE file of exactly 512 bytes).
                           record(3, 0, {'N', 'I', 'L', 0, 'A', 0, 0, 0, 0, 0}) + ":00000001FF\r\n\x1A";
  EXPECT_EQ(read_text(text), -1);
  EXPECT_EQ(job.component_count, 3);
  EXPECT_EQ(job.components[0].dev_name.view(), "SCAN.EXE");
  EXPECT_EQ(job.components[0].actual_size, 3u);
  EXPECT_EQ(job.components[1].dev_name.view(), "LOG.DAT");
  EXPECT_EQ(job.components[1].actual_size, 0u);
  EXPECT_EQ(job.components[2].dev_name.view(), "NIL.EXE");
  EXPECT_EQ(job.components[2].actual_size, 0u);
}

TEST_F(MdsReaderTest, RomOf64KbGivesBackGeometryAndSecondName) {
  // Large enough to need a second output file: 32 paragraphs of directory, 1 of program and 2560
  // of data make 2593, more than the 2048 that one file holds. The second name is therefore in use
  // when the header is written.
  write_file("BIG.DAT", std::string(40 * 1024, 'b'));
  write_file("PROG.EXE", exe("abc"));
  add(0, "BIG.DAT", "BIG", 'D');
  add(1, "A:PROG.EXE", "PROG", 'A');
  use_rom(64, 3);
  job.output_names[1] = "B:SECOND.MDS";
  convert_and_read_back();
  EXPECT_EQ(job.mds_kind, MdsKind::rom);
  EXPECT_EQ(job.rom_size_kb, 64);
  EXPECT_EQ(job.directory_number, 3);
  EXPECT_EQ(job.directory_bytes, 512);
  EXPECT_EQ(job.output_names[1].view(), "B:SECOND.MDS");
  EXPECT_TRUE(job.output_names[2].empty());
  EXPECT_EQ(job.component_count, 2);
  // Conversion order: the program first.
  EXPECT_EQ(job.components[0].dev_name.view(), "A:PROG.EXE");
  EXPECT_EQ(job.components[0].actual_size, 3u);
  EXPECT_EQ(job.components[1].dev_name.view(), "BIG.DAT");
  EXPECT_EQ(job.components[1].allocated_paras, 40 * 64);
}

TEST_F(MdsReaderTest, NewOrEmptyFileStartsAnEmptyJob) {
  EXPECT_EQ(read_mds_file(job), MdsReadResult::new_job);
  EXPECT_FALSE(exists("OUT.MDS"));
  // A file of length 0 is handled like a missing one, and is deleted as well.
  write_file("OUT.MDS", "");
  EXPECT_EQ(read_mds_file(job), MdsReadResult::new_job);
  EXPECT_FALSE(exists("OUT.MDS"));
  EXPECT_EQ(job.component_count, 0);
}

TEST_F(MdsReaderTest, IllegalFilesAreRefusedWithError3) {
  // A legal base for the bad headers: contents at 2020h and ROM end at 2800h give (2800h - 2000h)
  // / 64 = 32 KB and directory number 1. Each variant below changes only geometry bytes, so the
  // geometry is what gets it refused.
  const std::vector<std::uint8_t> header_32kb_dir1 = {'*', 'D', 'I', 'R', '*', 'O', 0x20, 0x20, 0x20, 0x20,
                                                      0x20, 0x20, 0x00, 0x28, 0, 0};
  std::vector<std::uint8_t> header_48kb = header_32kb_dir1, header_dir5 = header_32kb_dir1,
                            header_below_area = header_32kb_dir1;
  header_48kb[13] = 0x2C;        // ROM end 2C00h: 48 KB
  header_dir5[7] = 0x40;         // contents at 4020h: directory number 5
  // The ROM end moves along with the contents, so the size stays (4800h - 4000h) / 64 = 32 KB and
  // only the directory number is illegal.
  header_dir5[13] = 0x48;
  header_below_area[7] = 0x10;   // contents below the ROM area
  // A first byte of 0 ends the ROM directory, so no component follows the header.
  const std::string zero_slot = record(0, 0x10, std::vector<std::uint8_t>(16, 0));
  const std::string end = ":00000001FF\r\n\x1A";
  const std::string directory = record(3, 0, {'P', 'R', 'O', 'G', 'A', 0, 2, 0, 0, 0});
  // Texts whose first record is not of type 03 are decoded as a ROM, the others as RAM. The names
  // with a NUL are built with an explicit length of 10, since a plain literal would stop at the
  // NUL.
  const std::string cases[] = {
      "short",
      std::string(60, 'x'),
      record(0, 0, header_48kb) + zero_slot + end,
      record(0, 0, header_dir5) + zero_slot + end,
      record(0, 0, header_below_area) + zero_slot + end,
      record(0, 0, std::vector<std::uint8_t>(16, 'x')) + zero_slot + end,
      // A program promising two records and giving one.
      directory + record(0, 0, std::vector<std::uint8_t>(16, 1)) + end,
      // An impossible file type.
      record(3, 0, {'P', 'R', 'O', 'G', 'Q', 0, 0, 0, 0, 0}) + end + std::string(20, ' '),
      // A development system file name longer than 20 characters.
      record(3, 0, {'L', 'O', 'G', 0, 'D', 0, 0, 0, 0, 0}, "**" + std::string(21, 'N')) + end +
          std::string(20, ' '),
      // A development system file name with a NUL, which would end it in the job
      // (at its start: the component would vanish from the table).
      record(3, 0, {'L', 'O', 'G', 0, 'D', 0, 0, 0, 0, 0}, std::string("**\0LOG.DAT", 10)) + end +
          std::string(20, ' '),
      record(3, 0, {'L', 'O', 'G', 0, 'D', 0, 0, 0, 0, 0}, std::string("**LOG\0.DAT", 10)) + end +
          std::string(20, ' '),
  };
  for (const std::string& text : cases) {
    dos.clear_console();
    // The exit code is 1 for each of these; error 3 shows only in the message text.
    EXPECT_EQ(read_text(text), 1) << text;
    EXPECT_EQ(dos.console(), "Error: file \"OUT.MDS\" is in illegal MDS format\a") << text;
    // A refused file must stay as it was, unlike an empty one, which is removed.
    EXPECT_EQ(read_file("OUT.MDS"), text);
  }
}

// Gives the first read only the bytes up to `cut`; every later read fails.
class ReadFailsAfterCut : public platform::TestDos {
 public:
  explicit ReadFailsAfterCut(std::size_t cut) : cut_(cut) {}
  // The first call returns a short count, which is no error in itself, so the reader has to ask
  // again and then meets the failure.
  std::optional<std::size_t> read(platform::Handle handle, void* buffer, std::size_t count) override {
    if (read_once_) return std::nullopt;
    read_once_ = true;
    return TestDos::read(handle, buffer, std::min(count, cut_));
  }

 private:
  std::size_t cut_;
  bool read_once_ = false;
};

// The RAM decoder accepts a text that ends without an end record. The bytes before the cut would
// thus pass as a legal job with one component, so read_mds_file must drop them all when the read
// fails.
TEST_F(MdsReaderTest, AFileThatCannotBeReadToItsEndIsNotTakenForAShorterJob) {
  write_file("ONE.DAT", std::string(40, '1'));
  write_file("TWO.DAT", std::string(40, '2'));
  add_data(0, "ONE.DAT", "ONE", 3, 0);
  add_data(1, "TWO.DAT", "TWO", 3, 0);
  ASSERT_EQ(convert(), -1);
  const std::string text = read_file("OUT.MDS");
  // The read fails right where the second component's directory record starts.
  const std::size_t second = text.find(":0A000003", 1);
  ASSERT_NE(second, std::string::npos);
  ReadFailsAfterCut failing(second);
  // Put in place only after the conversion, which needs working reads. The message then lands on
  // this object's console, not on the fixture's.
  platform::ScopedDos in_use(failing);
  init_job(job, RunMode::interactive);
  job.output_names[0] = "OUT.MDS";
  int exit_code = -1;
  try {
    read_mds_file(job);
  } catch (const platform::ProgramExit& exit) {
    exit_code = exit.code;
  }
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(failing.console(), "Error: file \"OUT.MDS\" is in illegal MDS format\a");
  EXPECT_EQ(read_file("OUT.MDS"), text);
}

}  // namespace
}  // namespace orvel
