/*
 * Runs whole conversions on small files in a test folder and compares the MDS text, the listing,
 * the folder contents and the status events. Each test fills the job's component table, switches
 * to a ROM where needed, calls convert and then looks at what is left behind. The first tests pin
 * the exact record bytes. Later ones cover order, failures, limits and the replacement of old
 * files, mostly through decoded records or the fields of the job.
 */
#include "converter/conversion/conversion_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/conversion/conversion_fixture.h"
#include "converter/conversion/listing.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace orvel {
namespace {

using testing::ConversionFixture;

// Twenty bytes are one full 16-byte record plus a short one of 4, and the rising values show up
// any lost or swapped byte.
std::string twenty_bytes() {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Splits at CR LF. Text after the last line end becomes a line of its own, which is how the
// closing 1Ah is seen; text that ends in CR LF adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t cr; (cr = text.find("\r\n", at)) != std::string::npos; at = cr + 2)
    lines.push_back(text.substr(at, cr - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The record lines of an MDS file, each decoded; the checksum of every one is checked.
std::vector<mds::Record> records_of(const std::string& text) {
  mds::DecodedFile file = mds::decode_file(text);
  // Does not stop the test, so the records decoded up to the error are still returned for the
  // checks that follow.
  EXPECT_TRUE(file.ok) << "at " << file.error_position;
  return file.records;
}

class ConversionTest : public ConversionFixture {};

TEST_F(ConversionTest, TwentyBytePogramInRam) {
  write_file("PROG.EXE", exe(twenty_bytes()));
  add(0, "PROG.EXE", "PROG", 'A');
  EXPECT_EQ(convert(), -1);
  // The contents come without the EXE header, and the last record is as short as its data. Its
  // bytes 04h, 00h, 10h, 00h, 10h, 11h, 12h and 13h add up to 5Ah, and the checksum A6h brings
  // that to 100h.
  EXPECT_EQ(read_file("OUT.MDS"),
            ":0A00000350524F4741000200000078**PROG.EXE\r\n"
            ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
            ":0400100010111213A6\r\n"
            ":00000001FF\r\n\x1A");
  // Twenty bytes do not fit one paragraph of 16, so two are allocated.
  EXPECT_EQ(job.components[0].allocated_paras, 2);
  EXPECT_EQ(job.paras_used, 2);
  EXPECT_EQ(job.output_count, 1);
  // Neither the temporary output file nor the temporary listing may remain.
  EXPECT_EQ(folder_listing(), "OUT.MDS OUT.MMP PROG.EXE");
}

TEST_F(ConversionTest, TwentyBytePogramInRom) {
  write_file("PROG.EXE", exe(twenty_bytes()));
  // The name is entered in lower case, while the directory entry below carries it in upper case.
  add(0, "PROG.EXE", "prog", 'A');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  const auto lines = lines_of(read_file("OUT.MDS"));
  // The 512-byte directory of a 32 KB ROM makes 32 records: the first line and 31 more. Two
  // records of contents follow, then the end record and the 1Ah.
  ASSERT_EQ(lines.size(), 1u + 31u + 2u + 2u);
  EXPECT_EQ(lines[0], ":100000002A4449522A4F2020222022200028592603");
  EXPECT_EQ(lines[1], ":1000100050524F4741020020201400000000A69BD0**PROG.EXE");
  EXPECT_EQ(lines[2], ":1000200000000000000000000000000000000000D0");
  EXPECT_EQ(lines[31].substr(0, 9), ":1001F000");
  // The contents begin at address 0200h, directly behind the directory.
  EXPECT_EQ(lines[32], ":10020000000102030405060708090A0B0C0D0E0F76");
  // In a ROM the last four bytes are filled up with zeros to a whole record, where the RAM file
  // has a record of length 04.
  EXPECT_EQ(lines[33], ":100210001011121300000000000000000000000098");
  EXPECT_EQ(lines[34], ":00000001FF");
  EXPECT_EQ(lines[35], "\x1A");
  EXPECT_EQ(folder_listing(), "OUT.MDS OUT.MMP PROG.EXE");
}

// 19 bytes: one full record and a last group of 3 bytes, padded to 16 in the
// ROM. The entry's check word covers the nine whole words of the contents;
// neither the odd last byte nor the padding counts.
TEST_F(ConversionTest, RomEntryCheckWordCoversTheWholeWordsOfTheContents) {
  std::string bytes;
  for (int i = 1; i <= 19; ++i) bytes += static_cast<char>(i);
  write_file("ODD.DAT", bytes);
  add(0, "ODD.DAT", "ODD", 'D');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  // Words are taken low byte first. The low bytes 1, 3, ... 17 add up to 51h and the high bytes 2,
  // 4, ... 18 to 5Ah, which gives 5A51h; byte 19 is left out.
  EXPECT_EQ(job.components[0].data_sum, 0x5A51);
  const auto lines = lines_of(read_file("OUT.MDS"));
  // The entry stores the negative of the sum: AF A5 is the word A5AFh, and 5A51h + A5AFh = 10000h.
  EXPECT_EQ(lines[1], ":100010004F44442044020020201300000000AFA5FC**ODD.DAT");
  // The three remaining bytes are followed by thirteen zeros.
  EXPECT_EQ(lines[33], ":1002100011121300000000000000000000000000A8");
}

TEST_F(ConversionTest, RomInDirectoryFourSitsAtParagraph3800) {
  write_file("PROG.EXE", exe(twenty_bytes()));
  add(0, "PROG.EXE", "PROG", 'A');
  use_rom(32, 4);
  EXPECT_EQ(convert(), -1);
  // The bytes 20 38 are the word 3820h: paragraph 3800h plus the 20h paragraphs of the directory.
  // In the test with directory 1 the same place holds 2020h.
  EXPECT_EQ(lines_of(read_file("OUT.MDS"))[0], ":100000002A4449522A4F203822382238004041C61B");
}

TEST_F(ConversionTest, ContentsEndingAt7FFFhNeedOneFileOneParagraphMoreNeedsTwo) {
  struct Case {
    std::size_t bytes;
    int files;
  };
  // The directory takes 200h bytes, so the first size ends exactly at 8000h bytes, or 800h
  // paragraphs. The second adds 16 bytes, which makes 801h paragraphs and rounds up to two files.
  for (const Case c : {Case{0x8000 - 0x200, 1}, Case{0x8000 - 0x200 + 16, 2}}) {
    // Each round needs a fresh job, since the entry of the round before is already marked as
    // attempted.
    init_job(job, RunMode::command_file);
    job.output_names[0] = "OUT.MDS";
    std::filesystem::remove("OUT.MDS");
    write_file("DATA.DAT", std::string(c.bytes, '\x5A'));
    add(0, "DATA.DAT", "DATA", 'D');
    use_rom(64, 1);
    job.output_names[1] = "TWO.MDS";
    EXPECT_EQ(convert(), -1);
    EXPECT_EQ(job.output_count, c.files) << c.bytes;
    const auto first = records_of(read_file("OUT.MDS"));
    ASSERT_FALSE(first.empty());
    // The same in both rounds, because the first file is full either way and its last record
    // starts 16 bytes before 8000h.
    EXPECT_EQ(first.back().address, 0x7FF0);
    if (c.files == 1) {
      EXPECT_TRUE(first[0].trailer_names.empty());
      EXPECT_FALSE(exists("TWO.MDS"));
    } else {
      // The first record of the first file names the file that follows it; with a single file
      // there is no such trailer.
      EXPECT_EQ(first[0].trailer_names, std::vector<std::string>{"TWO.MDS"});
      const auto second = records_of(read_file("TWO.MDS"));
      ASSERT_EQ(second.size(), 1u);
      // Addresses start again at 0000h in the second file, which holds just the one extra
      // paragraph.
      EXPECT_EQ(second[0].address, 0x0000);
    }
  }
}

TEST_F(ConversionTest, ColonsInNamesAreWrittenAsSemicolons) {
  write_file("PROG.EXE", exe("x"));
  add(0, "A:PROG.EXE", "PROG", 'A');
  job.output_names[0] = "A:OUT.MDS";
  EXPECT_EQ(convert(), -1);
  // The record before the trailer is 31 characters long: the colon, 8 digits of length, address
  // and type, 20 digits of data and 2 of checksum.
  EXPECT_EQ(lines_of(read_file("OUT.MDS"))[0].substr(31), "**A;PROG.EXE");
}

TEST_F(ConversionTest, DataFileBeforeProgramIsConvertedAfterIt) {
  write_file("LOG.DAT", std::string(40, 'd'));
  write_file("SCAN.EXE", exe(std::string(100, 'p')));
  add(0, "LOG.DAT", "LOG", 'D');
  add(1, "SCAN.EXE", "SCAN", 'A');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  // Holds table indexes in the order of conversion: the program in row 1 comes before the data
  // file in row 0.
  EXPECT_EQ(job.conversion_order, (std::vector<int>{1, 0}));
  const auto records = records_of(read_file("OUT.MDS"));
  // Data files begin after the program's 7 paragraphs: 2020h + 7.
  EXPECT_EQ(mds::get_word(&records[0].data[8]), 0x2027);
  // The directory entries follow the order of conversion too, not that of the table.
  EXPECT_EQ(records[1].trailer_names, std::vector<std::string>{"SCAN.EXE"});
  EXPECT_EQ(records[2].trailer_names, std::vector<std::string>{"LOG.DAT"});
}

// The status hears of every step in the order the screen shows it: programs first,
// an empty row passed over, a failure with its message and the failed count.
TEST_F(ConversionTest, StatusHearsEachStepInOrder) {
  write_file("LOG.DAT", std::string(40, 'd'));
  write_file("SCAN.EXE", exe(std::string(100, 'p')));
  add_data(0, "LOG.DAT", "LOG", 3, 1);
  add(1, "GONE.EXE", "GONE", 'A');
  add(2, "", "", 'D');
  add(3, "SCAN.EXE", "SCAN", 'A');
  EXPECT_EQ(convert(), -1);
  // Row 2 has a type but no names, so it causes no event at all. The program's 100 bytes (64h)
  // take 7 paragraphs and the data file keeps its 3 given by the user, so the space at the end is
  // 000Ah.
  EXPECT_EQ(status.events, (std::vector<std::string>{
                               "started",
                               "table reset, files 4",
                               "converted count 0",
                               "entry started 1",
                               "entry failed 1: " + std::string(error_message(errors::file_not_found)) +
                                   ", failed count 1",
                               "entry started 3",
                               "entry converted 3: 000064h    0007h",
                               "converted count 1",
                               "entry started 0",
                               "entry converted 0: 000028h    0003h         0001h",
                               "converted count 2",
                               "finished: 2 component files converted to 1 output file.\r\n"
                               "1 component file failed to convert.\r\nspace 000Ah",
                           }));
}

// A failed component in the middle leaves exactly what a table without it gives.
TEST_F(ConversionTest, FailedComponentInTheMiddleLeavesNothingBehind) {
  // Both runs fail in row 1, but at different points: BAD.EXE is opened and refused for its
  // header, while NONE.EXE is never opened. The output has to be the same for both.
  for (bool rom : {false, true}) {
    write_file("ONE.EXE", exe(std::string(50, '1')));
    write_file("BAD.EXE", exe(std::string(3000, 'b')));
    write_file("TWO.EXE", exe(std::string(70, '2')));
    std::string bad = read_file("BAD.EXE");
    // Offset 16h is the initial CS field of a DOS EXE header.
    bad[0x16] = 1;  // initial CS 0001h: refused, after its size is known
    std::string results[2];
    for (int run = 0; run < 2; ++run) {
      init_job(job, RunMode::command_file);
      job.output_names[0] = "OUT.MDS";
      if (rom) use_rom(32, 1);
      add(0, "ONE.EXE", "ONE", 'A');
      add(1, run == 0 ? "BAD.EXE" : "NONE.EXE", "BAD", 'A');
      add(2, "TWO.EXE", "TWO", 'A');
      write_file("BAD.EXE", bad);
      EXPECT_EQ(convert(), -1);
      EXPECT_EQ(job.files_failed, 1);
      results[run] = read_file("OUT.MDS");
      // The second run must start without an old output file, just as the first did.
      std::filesystem::remove("OUT.MDS");
      std::filesystem::remove("OUT.MBK");
    }
    EXPECT_EQ(results[0], results[1]) << (rom ? "ROM" : "RAM");
    // The job still holds the state of the second run, where the file was missing.
    EXPECT_EQ(job.components[1].error_code, errors::file_not_found);
  }
}

// Both entries fail before anything is written: one file is missing, and the other has a DOS
// device name, which is refused before the open.
TEST_F(ConversionTest, RunWhereEverythingFailsKeepsTheOldFile) {
  write_file("OUT.MDS", "previous");
  add(0, "GONE.EXE", "GONE", 'A');
  add(1, "CON.DAT", "CON", 'D');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  // No output file was made, so the old one is neither replaced nor renamed to OUT.MBK.
  EXPECT_EQ(read_file("OUT.MDS"), "previous");
  EXPECT_EQ(folder_listing(), "OUT.MDS OUT.MMP");
  // The space is 0000h although a ROM run counts its directory from the start; the total is reset
  // when nothing was converted.
  EXPECT_EQ(status.events.back(),
            "finished: 0 component files converted to 0 output files.\r\n"
            "2 component files failed to convert.\r\n"
            "space 0000h");
  const auto listing = lines_of(read_file("OUT.MMP"));
  EXPECT_EQ(listing[0], "Output files: OUT.MDS");
  // Error lines end in a bell character, in the listing as well.
  EXPECT_EQ(listing[8], "GONE.EXE               GONE        A        Error: file not found\a");
  EXPECT_EQ(listing[9], "CON.DAT                CON         D        Error: illegal file name\a");
  EXPECT_EQ(listing[12], "0 component files converted to 0 output files.");
  EXPECT_EQ(listing[13], "2 component files failed to convert.");
  EXPECT_EQ(listing[14], "Space required in handheld: 00000h paragraphs.");
}

TEST_F(ConversionTest, SecondRunKeepsTheFirstResultAsBackup) {
  write_file("PROG.EXE", exe("first"));
  add(0, "PROG.EXE", "PROG", 'A');
  EXPECT_EQ(convert(), -1);
  const std::string first = read_file("OUT.MDS");
  write_file("PROG.EXE", exe("second run"));
  // An entry already attempted is passed over by next_entry_to_convert, so the flag has to be
  // cleared for a second run.
  job.components[0].attempted = 0;
  EXPECT_EQ(convert(), -1);
  // The backup must match the first result byte for byte, as it is the same file under another
  // name.
  EXPECT_EQ(read_file("OUT.MBK"), first);
  EXPECT_NE(read_file("OUT.MDS"), first);
  EXPECT_EQ(folder_listing(), "OUT.MBK OUT.MDS OUT.MMP PROG.EXE");
}

// A break while the previous outputs give way could leave neither the old MDS
// file nor the new one under its name: breaks wait until the renames are done.
class RenameWatchingDos : public platform::TestDos {
 public:
  bool rename(std::string_view from, std::string_view to) override {
    // Notes the handler in force before the real rename runs, so each entry shows the state at the
    // moment of that rename.
    handlers_at_rename.push_back(break_handler);
    return TestDos::rename(from, to);
  }
  std::vector<platform::BreakHandler> handlers_at_rename;
};

TEST_F(ConversionTest, BreaksWaitWhileThePreviousOutputsAreReplaced) {
  RenameWatchingDos watching;
  platform::ScopedDos in_use(watching);
  // A handler must be installed beforehand; otherwise a null handler at the renames would prove
  // nothing.
  install_break_handler(job);
  write_file("OUT.MDS", "previous");
  write_file("PROG.EXE", exe("abc"));
  add(0, "PROG.EXE", "PROG", 'A');
  EXPECT_EQ(convert(), -1);
  ASSERT_EQ(watching.handlers_at_rename.size(), 3u);  // MDS to MBK, listing, temporary to MDS
  for (auto handler : watching.handlers_at_rename) EXPECT_EQ(handler, nullptr);
  // The handler has to be back once the names are settled.
  EXPECT_NE(watching.break_handler, nullptr);
  EXPECT_EQ(read_file("OUT.MBK"), "previous");
}

TEST_F(ConversionTest, RomOf128KbWith40KbOfContentsGivesTwoFiles) {
  write_file("BIG.DAT", std::string(40 * 1024, 'b'));
  add(0, "BIG.DAT", "BIG", 'D');
  use_rom(128, 1);
  for (int k = 0; k < 4; ++k) job.output_names[k] = "PART" + std::to_string(k + 1) + ".MDS";
  EXPECT_EQ(convert(), -1);
  // The 1 KB directory and 40 KB of contents make 41 KB, which is one full file of 32 KB and a
  // second one with 9 KB.
  EXPECT_EQ(job.output_count, 2);
  // PART3 and PART4 are named but not needed, so neither they nor their temporary files may
  // appear.
  EXPECT_EQ(folder_listing(), "BIG.DAT PART1.MDS PART1.MMP PART2.MDS");
  const auto first = records_of(read_file("PART1.MDS"));
  EXPECT_EQ(first[0].trailer_names, std::vector<std::string>{"PART2.MDS"});
  // A full file has 800h records of 16 bytes, counting those of the directory.
  EXPECT_EQ(first.size(), 0x8000u / 16);
  const auto second = records_of(read_file("PART2.MDS"));
  // The remaining 9 KB give 576 records.
  EXPECT_EQ(second.size(), (1024 + 40 * 1024 - 0x8000) / 16u);
  // The lines of output names 3 and 4 are cleared on screen.
  EXPECT_THAT(status.events, ::testing::Contains("output rows cleared from 2"));
  const auto listing = lines_of(read_file("PART1.MMP"));
  EXPECT_EQ(listing[0], "Output files: PART1.MDS");
  EXPECT_EQ(listing[1], "              PART2.MDS");
  EXPECT_EQ(listing[3], "ROM MDS file");
  EXPECT_EQ(listing[4], "Directory 1 (128 KB)");
}

TEST_F(ConversionTest, ExeFormChecksAndWhatIsCarried) {
  // Each copy is damaged in one field only: offset 6 is the relocation count, offset 16h the
  // initial CS, and offset 1 the second letter of the signature.
  std::string relocation = exe("abc"), code_segment = exe("abc"), signature = exe("abc");
  relocation[6] = 1;
  code_segment[0x16] = 1;
  signature[1] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    char type;
    int error;
    std::uint32_t size;
  };
  // The short file is one byte below the 512 of the header, while HEADER.EXE has exactly the
  // header and passes with size 0. WHOLE.COM has the same form as an EXE file but is carried
  // whole, so its size is 512 + 3 = 515. LOG.EXE is entered as data and still loses its header. An
  // empty file is accepted only as data.
  const Case cases[] = {
      {"RELOC.EXE", relocation, 'A', errors::illegal_exe_format, 0},
      {"CS.EXE", code_segment, 'A', errors::illegal_exe_format, 0},
      {"SIG.EXE", signature, 'H', errors::illegal_exe_format, 0},
      {"SHORT.EXE", exe("").substr(0, 511), 'A', errors::illegal_exe_format, 0},
      {"EMPTY.EXE", "", 'A', errors::illegal_exe_format, 0},
      {"HEADER.EXE", exe(""), 'A', errors::none, 0},
      {"EMPTY.COM", "", 'A', errors::program_length_zero, 0},
      {"WHOLE.COM", exe("abc"), 'A', errors::none, 515},
      {"LOG.EXE", exe("abcd"), 'D', errors::none, 4},
      {"EMPTY.DAT", "", 'D', errors::none, 0},
      {"BAD|NAME.DAT", "", 'D', errors::illegal_file_name, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    // This name cannot be created on every system. The file need not exist, because the name is
    // checked before the open.
    if (std::string(c.name) != "BAD|NAME.DAT") write_file(c.name, c.bytes);
    add(index, c.name, "X" + std::to_string(index), c.type);
    ++index;
  }
  // In a ROM the sizes of data files come from the files themselves, so one formula below serves
  // every type.
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  index = 0;
  for (const Case& c : cases) {
    const ComponentEntry& entry = job.components[index++];
    EXPECT_EQ(entry.error_code, c.error) << c.name;
    if (c.error == errors::none) {
      EXPECT_EQ(entry.actual_size, c.size) << c.name;
      // Rounds up to whole paragraphs: 515 bytes give 530 / 16 = 33.
      EXPECT_EQ(entry.allocated_paras, (c.size + 15) / 16) << c.name;
    }
  }
}

TEST_F(ConversionTest, FitChecksAtTheLimit) {
  // A 32 KB ROM holds 800h paragraphs, 20h of them the directory.
  write_file("FULL.DAT", std::string((0x800 - 0x20) * 16, 'f'));
  write_file("MORE.DAT", "m");
  add(0, "FULL.DAT", "FULL", 'D');
  add(1, "MORE.DAT", "MORE", 'D');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  // 20h + 7E0h = 800h, which is exactly the limit and still fits.
  EXPECT_EQ(job.components[0].error_code, errors::none);
  // One byte needs one paragraph, and 801h is over the limit.
  EXPECT_EQ(job.components[1].error_code, errors::too_big_for_rom_32);

  // A RAM data file takes the allocation the user gave it; a sum past FFFFh
  // must not wrap round to a small number.
  init_job(job, RunMode::command_file);
  job.output_names[0] = "OUT.MDS";
  add_data(0, "MORE.DAT", "MORE", 0x0100, 0);
  // 0100h + FFF8h is 100F8h. Cut to 16 bits it would be 00F8h and would seem to fit.
  add_data(1, "FULL.DAT", "FULL", 0xFFF8, 0);
  EXPECT_EQ(convert(), -1);
  // The refused entry adds nothing to the total.
  EXPECT_EQ(job.paras_used, 0x0100);
  EXPECT_EQ(job.components[1].error_code, errors::too_big_for_ram);
}

// Covers three kinds of run file: the temporary output file, the growing ROM image and an old
// output file about to be replaced.
TEST_F(ConversionTest, ComponentThatIsAFileOfThisRunIsRefused) {
  write_file("PROG.EXE", exe("abc"));
  write_file("OUT.MDS", "old");
  add(0, "PROG.EXE", "PROG", 'A');
  // Written in lower case on purpose: the match goes by the identity of the file, not by its
  // spelling.
  add(1, "out.%%%", "TEMP", 'D');
  add(2, "OUT.IMP", "IMP", 'D');
  add(3, "OUT.MDS", "OLD", 'D');
  use_rom(32, 1);
  EXPECT_EQ(convert(), -1);
  for (int index = 1; index <= 3; ++index)
    EXPECT_EQ(job.components[index].error_code, errors::illegal_file_name) << index;
  EXPECT_EQ(job.files_converted, 1);
}

TEST_F(ConversionTest, RepeatedRomOutputNameIsRefused) {
  write_file("PROG.EXE", exe("abc"));
  add(0, "PROG.EXE", "PROG", 'A');
  use_rom(64, 1);
  // Differs from OUT.MDS only in case, which still counts as the same name.
  job.output_names[1] = "out.mds";
  // The fatal exit gives 1, where the runs that reach their end give -1.
  EXPECT_EQ(convert(), 1);
  EXPECT_NE(dos.console().find("Error: illegal output file name \"out.mds\"\a"), std::string::npos);
  // The names are checked before the ROM temporary files are created, so only the component is in
  // the folder.
  EXPECT_EQ(folder_listing(), "PROG.EXE");
}

TEST_F(ConversionTest, ListingOfOneRamProgramAndSizesOnScreen) {
  write_file("PROG.EXE", exe(std::string(70000, 'p')));
  write_file("PRICES.DAT", std::string(100, 'p'));
  add(0, "PROG.EXE", "PROG", 'A');
  add_data(2, "PRICES.DAT", "PRCS", 0x40, 0x10);
  // A row without a type is never converted, but its names still appear in the listing, with the
  // type and size columns empty.
  add(1, "NEVER.EXE", "NEVR", 'A').file_type = file_type_none;
  EXPECT_EQ(convert(), -1);
  // Rows stand in table order whatever the order they were added in. 70000 bytes are 11170h,
  // exactly 1117h paragraphs. The data file shows its real size of 64h next to the 40h paragraphs
  // and the increment of 10h that the user gave it.
  EXPECT_EQ(read_file("OUT.MMP"),
            "Output file: OUT.MDS\r\n"
            "\r\n"
            "RAM MDS file\r\n"
            "\r\n"
            "Development System   Handheld    File       Actual   Allocated      Size\r\n"
            "    File Name        File Name   Type     Size(byte) Size(para) Increment(para)\r\n" +
                std::string(79, '-') +
                "\r\n"
                "PROG.EXE               PROG        A        011170h    1117h\r\n"
                "NEVER.EXE              NEVR                 \r\n"
                "PRICES.DAT             PRCS        D        000064h    0040h         0010h\r\n"
                "\r\n"
                "\r\n"
                "2 component files converted to 1 output file.\r\n"
                "Space required in handheld: 01160h paragraphs.\r\n");
  EXPECT_THAT(status.events, ::testing::Contains("entry converted 0: 011170h    1117h"));
  // The total on screen is 1117h + 40h = 1157h; the increment is not part of it.
  EXPECT_THAT(status.events.back(), ::testing::EndsWith("space 1157h"));
}

}  // namespace
}  // namespace orvel
