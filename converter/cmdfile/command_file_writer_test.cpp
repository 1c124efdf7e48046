/*
 * Jobs are built by hand or at random, written with write_command_file, and then checked through
 * the bytes left on disk or by reading the file back. The hand-built cases pin down the layout,
 * the swap of temporary file, command file and backup, and the two ways a write ends the program.
 * The last test sends random jobs through the writer and then the reader in both run modes. File
 * names are relative, so the cases depend on the fixture's scratch folder being the current
 * directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/cmdfile/command_file_test_support.h"
#include "converter/job/names.h"

namespace orvel::testing {
namespace {

// The count grows to the highest index used plus one, so gaps are included: rows 0, 2, 3 and 4
// give 5, though four are in use.
void add_entry(ConversionJob& job, int index, std::string_view dev_name, std::string_view handheld_name, char type,
               std::uint16_t allocated = 0, std::uint16_t increment = 0) {
  ComponentEntry& entry = job.components[static_cast<std::size_t>(index)];
  entry.set_dev_name(dev_name);
  entry.handheld_name.assign(handheld_name);
  entry.file_type = type;
  entry.allocated_paras = allocated;
  entry.increment_paras = increment;
  job.component_count = std::max(job.component_count, index + 1);
}

class WriterTest : public CommandFileTest {
 protected:
  // The writer builds its command, temporary and backup names from command_line_name, so it must
  // be set before write_command_file runs.
  void SetUp() override {
    init_job(job_, RunMode::interactive);
    job_.command_line_name.assign("JOB");
  }
  ConversionJob job_;
};

TEST_F(WriterTest, RamJobIsWrittenInTheExactLayout) {
  job_.output_names[0].assign("ORDERS.MDS");
  add_entry(job_, 0, "MAIN.BAS", "MAIN", 'B');
  add_entry(job_, 2, "C:\\BIN\\SCAN.EXE", "SCAN", 'A');  // the empty entry 1 is left out
  // The sizes are padded to four hex digits in upper case, so 0x4A becomes 004A; a zero size in a
  // RAM data row is still written, as 0000.
  add_entry(job_, 3, "PRICES.DAT", "PRCS", 'D', 0x4A, 0xFFFF);
  add_entry(job_, 4, "EMPTY.DAT", "E", 'D', 0, 0x10);
  write_command_file(job_);
  EXPECT_EQ(file_text("JOB.CMD"),
            "RAM\r\nORDERS.MDS\r\n*\r\n"
            "MAIN.BAS(MAIN)\tB\r\n"
            "C:\\BIN\\SCAN.EXE(SCAN)\tA\r\n"
            "PRICES.DAT(PRCS)\tD\t004A\tFFFF\r\n"
            "EMPTY.DAT(E)\tD\t0000\t0010\r\n"
            "*\r\n");
  EXPECT_FALSE(file_text("JOB.%%C"));
  EXPECT_FALSE(file_text("JOB.CBK"));
}

TEST_F(WriterTest, RomJobHasGeometryAndOneNamePer32KbAndNoSizes) {
  job_.mds_kind = MdsKind::rom;
  job_.rom_size_kb = 64;
  job_.directory_number = 2;
  job_.output_names[0].assign("LOW.MDS");
  job_.output_names[1].assign("HIGH.MDS");
  // The sizes are set on purpose: a ROM job must leave them out even for a data row. The 64 KB
  // above give 64 / 32 = 2 output names.
  add_entry(job_, 0, "TABLE.DAT", "TABL", 'D', 0x40, 0x10);
  add_entry(job_, 1, "HNSP.EXE", "HNSP", 'H');
  write_command_file(job_);
  EXPECT_EQ(file_text("JOB.CMD"), "ROM\t64\t2\r\nLOW.MDS\r\nHIGH.MDS\r\n*\r\nTABLE.DAT(TABL)\tD\r\nHNSP.EXE(HNSP)\tH\r\n*\r\n");
}

TEST_F(WriterTest, PreviousCommandFileBecomesTheBackup) {
  job_.command_line_name.assign("job.x");  // the file of another case is found and replaced
  job_.output_names[0].assign("OUT.MDS");
  add_entry(job_, 0, "MAIN.BAS", "MAIN", 'B');
  write_file("JOB.CMD", "old command file");
  write_file("JOB.CBK", "older backup");
  // The leftover temporary file must not survive or leak into the result: the writer removes it
  // before creating its own. The older backup is likewise removed before the command file is
  // renamed to that name.
  write_file("JOB.%%C", "stale temporary file");
  write_command_file(job_);
  EXPECT_EQ(file_text("job.CBK"), "old command file");
  EXPECT_EQ(file_text("job.CMD"), format_command_file(job_));
  EXPECT_FALSE(file_text("JOB.%%C"));

  // Without a previous command file the backup there is left alone.
  std::filesystem::remove("JOB.CMD");
  write_file("JOB.CBK", "kept backup");
  write_command_file(job_);
  EXPECT_EQ(file_text("JOB.CBK"), "kept backup");
}

// The folder NODIR does not exist, so creating the temporary file fails, and the fatal exit
// arrives here as a ProgramExit exception.
TEST_F(WriterTest, UncreatableTemporaryFileEndsTheProgram) {
  job_.command_line_name.assign("NODIR\\JOB");
  job_.output_names[0].assign("OUT.MDS");
  add_entry(job_, 0, "MAIN.BAS", "MAIN", 'B');
  try {
    write_command_file(job_);
    FAIL() << "the writer returned";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(dos_.console(), "Error: unable to create file \"NODIR\\JOB.%%C\"\a");
}

// Writes to files fail; the console still works.
class FailingWriteDos : public platform::TestDos {
 public:
  // Creating a file still succeeds, so the failure comes after the temporary file exists. Handles
  // up to stderr pass through because the error message must reach the console. The using line
  // below keeps the other write overloads visible, which this override would otherwise hide.
  bool write(platform::Handle handle, const void* data, std::size_t count) override {
    if (handle > platform::stderr_handle) return false;
    return TestDos::write(handle, data, count);
  }
  using TestDos::write;
};

TEST_F(WriterTest, FailedWriteKeepsThePreviousCommandFile) {
  job_.output_names[0].assign("OUT.MDS");
  add_entry(job_, 0, "MAIN.BAS", "MAIN", 'B');
  write_file("JOB.CMD", "previous command file");
  FailingWriteDos failing;
  // The message is read from this object's console, not from dos_. It is declared after failing so
  // that it is destroyed first.
  platform::ScopedDos in_use(failing);
  try {
    write_command_file(job_);
    FAIL() << "the writer returned";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(failing.console(), "Error: write failed\a");
  EXPECT_EQ(file_text("JOB.CMD"), "previous command file");
  EXPECT_FALSE(file_text("JOB.%%C"));
  EXPECT_FALSE(file_text("JOB.CBK"));
}

// A random job the screen could have produced: legal, unique names, types that fit the
// extensions, data files on disk with sizes that fit them.
ConversionJob random_job(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The first character comes from the 32 letters at the front of the string; later ones may also
  // be digits or an underscore.
  auto letters = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789_"[i == 0 ? pick(32) : pick(43)];
    return text;
  };
  ConversionJob job;
  init_job(job, RunMode::interactive);
  int output_files = 1;
  if (pick(2)) {
    job.mds_kind = MdsKind::rom;
    job.rom_size_kb = static_cast<std::uint16_t>(32 * (1 + pick(4)));
    output_files = job.rom_size_kb / 32;
    // The directory number plus the file count stays at 5 or less: one file allows 1 to 4, four
    // files allow just 1.
    job.directory_number = static_cast<std::uint16_t>(1 + pick(5 - output_files));
    job.directory_bytes = directory_bytes_for_rom(job.rom_size_kb);
  }
  for (int i = 0; i < output_files; ++i) job.output_names[static_cast<std::size_t>(i)].assign(letters(1 + pick(8)) + ".MDS");
  int limit = job.mds_kind == MdsKind::rom ? component_file_limit(job) : component_table_size;
  // About one job in four may grow up to the limit; the others get 1 to 6 entries.
  int entries = 1 + pick(pick(4) == 0 ? limit : 6);
  std::set<std::string> handheld_names, dev_names;
  int index = 0;
  while (static_cast<int>(handheld_names.size()) < entries && index < component_table_size) {
    if (pick(8) == 0) {  // an empty row, which the command file leaves out
      ++index;
      continue;
    }
    std::string handheld(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[pick(26)]);
    for (int more = pick(4); more > 0; --more) handheld += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[pick(36)];
    if (handheld_names.contains(handheld)) continue;
    static const char* const extensions[] = {".EXE", ".exe", ".BAS", ".DAT", ".TXT", ""};
    std::string extension = extensions[pick(6)];
    std::string dev = letters(1 + pick(8)) + extension;
    if (pick(4) == 0) dev = "SUB\\" + dev;
    // Names differing just in case count as duplicates. The handheld name is recorded after this
    // check, since the loop counts that set and a rejected row must not add to it.
    if (!dev_names.insert(to_upper_ascii(dev)).second) continue;
    handheld_names.insert(handheld);
    char classified = classify_by_extension(dev);
    char type = classified == 'A' ? "ADH"[pick(3)] : classified;
    std::uint16_t allocated = 0, increment = 0;
    if (type == 'D' && job.mds_kind == MdsKind::ram) {
      std::size_t length = static_cast<std::size_t>(pick(3000));
      std::filesystem::create_directories("SUB");
      // The file is opened with a forward slash, while the job keeps the backslash form.
      std::ofstream(std::filesystem::path(dev.starts_with("SUB\\") ? "SUB/" + dev.substr(4) : dev), std::ios::binary)
          << std::string(length, 'd');
      std::size_t contents = classified == 'A' ? (length > 512 ? length - 512 : 0) : length;
      // Paragraphs are 16 bytes, rounded up: a length of 1000 classified 'A' leaves 488 bytes, so
      // 31 paragraphs. The random surplus can reach 65534, hence the cap at 0xFFFF.
      allocated = static_cast<std::uint16_t>(std::min<std::size_t>(0xFFFF, (contents + 15) / 16 + pick(3) * pick(0x8000)));
      increment = static_cast<std::uint16_t>(pick(0x10000));
    }
    add_entry(job, index++, dev, handheld, type, allocated, increment);
  }
  return job;
}

TEST_F(WriterTest, WrittenJobReadsBackAsTheSameJob) {
  // The fixed seed makes a failing round come back on a rerun.
  std::mt19937 random(1222);
  for (int round = 0; round < 200; ++round) {
    ConversionJob written = random_job(random);
    written.command_line_name.assign("JOB");
    write_command_file(written);
    for (RunMode mode : {RunMode::interactive, RunMode::command_file}) {
      Outcome outcome = read(mode);
      ASSERT_FALSE(outcome.exit_code) << outcome.console << "\n" << *file_text("JOB.CMD");
      ASSERT_FALSE(outcome.error_flag) << *file_text("JOB.CMD");
      const ConversionJob& read = outcome.job;
      EXPECT_EQ(read.mds_kind, written.mds_kind);
      EXPECT_EQ(read.rom_size_kb, written.rom_size_kb);
      EXPECT_EQ(read.directory_number, written.directory_number);
      EXPECT_EQ(read.directory_bytes, written.directory_bytes);
      for (std::size_t i = 0; i < written.output_names.size(); ++i)
        EXPECT_EQ(read.output_names[i], written.output_names[i].view());
      // Reading closes the gaps, so used rows 0, 2 and 3 come back as 0, 1 and 2, and the count
      // read is 3 where the written job had 4.
      int next = 0;  // the written table without its empty rows
      for (const ComponentEntry& entry : written.components) {
        if (!entry.in_use()) continue;
        const ComponentEntry& back = read.components[static_cast<std::size_t>(next++)];
        EXPECT_EQ(back.dev_name, entry.dev_name.view());
        EXPECT_EQ(back.dev_name_length, entry.dev_name_length);
        EXPECT_EQ(back.handheld_name, entry.handheld_name.view());
        EXPECT_EQ(back.file_type, entry.file_type);
        EXPECT_EQ(back.allocated_paras, entry.allocated_paras);
        EXPECT_EQ(back.increment_paras, entry.increment_paras);
      }
      EXPECT_EQ(read.component_count, next);
    }
    std::filesystem::remove_all("SUB");
  }
}

}  // namespace
}  // namespace orvel::testing
