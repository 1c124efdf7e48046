/*
 * Feeds small command files through read_command_file and checks the job, the console and the exit
 * code that come back. The table-driven cases go through two helpers: one expects exit code 1 and
 * a single message, the other a silent return with a job to inspect. Their texts wrap the varied
 * part in lines that are good in themselves, so a refusal can be traced to that part. The
 * interactive cases look instead at the error flag and at what survives in the job.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/cmdfile/command_file.h"
#include "converter/cmdfile/command_file_test_support.h"

namespace orvel::testing {
namespace {

// The head of a RAM command file with one output name.
const std::string ram_head = "RAM\r\nOUT\r\n*\r\n";

class ReaderTest : public CommandFileTest {
 protected:
  // Reads in command-file mode and expects the file to be refused with `message`.
  void expect_refused(const std::string& text, const std::string& message) {
    Outcome outcome = read_text(RunMode::command_file, text);
    EXPECT_EQ(outcome.exit_code, 1) << text;
    // The whole console is compared, so a second message would fail the test too: in command-file
    // mode the first error must end the program.
    EXPECT_EQ(outcome.console, refusal(message)) << text;
  }
  // Reads in command-file mode and expects a good job.
  ConversionJob expect_accepted(const std::string& text) {
    Outcome outcome = read_text(RunMode::command_file, text);
    EXPECT_FALSE(outcome.exit_code) << text << "\n" << outcome.console;
    EXPECT_EQ(outcome.console, "") << text;
    return outcome.job;
  }
  // Files of known length for the sizes of data files.
  void make_sized_files() {
    write_file("EMPTY.DAT", "");
    write_file("HUNDRED.DAT", std::string(100, 'x'));
    // The 512 bytes on top stand for the part of an EXE file that is not counted: the expected
    // actual size is 33. That needs 3 paragraphs of 16 bytes, so an allocation of 3 is accepted
    // and one of 2 (32 bytes) is refused.
    write_file("BIG.EXE", std::string(512 + 33, 'x'));
  }
};

TEST_F(ReaderTest, ExampleFileFillsTheJobInBothModesAndLineEnds) {
  // 1000 / 16 = 62.5, rounded up to 63; the allocation of 0040 in the component line is 64
  // paragraphs, just enough.
  write_file("PRICES.DAT", std::string(1000, 'p'));  // 63 paragraphs
  const std::string lines[] = {"RAM", "ORDERS.MDS", "*", "MAIN.BAS(MAIN)\tB", "SCAN.EXE(SCAN)\tA",
                               "PRICES.DAT(PRCS)\tD\t0040\t0010", "*"};
  // Both line ends must give the same job, because the reader ends a line at the carriage return
  // and drops line feeds.
  for (std::string line_end : {"\r\n", "\r"}) {
    std::string text;
    for (const auto& line : lines) text += line + line_end;
    for (RunMode mode : {RunMode::command_file, RunMode::interactive}) {
      Outcome outcome = read_text(mode, text);
      ASSERT_FALSE(outcome.exit_code) << outcome.console;
      EXPECT_EQ(outcome.console, "");
      EXPECT_FALSE(outcome.error_flag);
      const ConversionJob& job = outcome.job;
      EXPECT_EQ(job.mds_kind, MdsKind::ram);
      EXPECT_EQ(job.output_names[0], "ORDERS.MDS");
      EXPECT_TRUE(job.output_names[1].empty());
      ASSERT_EQ(job.component_count, 3);
      const auto& c = job.components;
      EXPECT_EQ(c[0].dev_name, "MAIN.BAS");
      EXPECT_EQ(c[0].dev_name_length, 8);
      EXPECT_EQ(c[0].handheld_name, "MAIN");
      EXPECT_EQ(c[0].file_type, 'B');
      EXPECT_EQ(c[1].handheld_name, "SCAN");
      EXPECT_EQ(c[1].file_type, 'A');
      EXPECT_EQ(c[2].handheld_name, "PRCS");
      EXPECT_EQ(c[2].file_type, 'D');
      EXPECT_EQ(c[2].allocated_paras, 0x40);
      EXPECT_EQ(c[2].increment_paras, 0x10);
      EXPECT_EQ(c[2].actual_size, 1000u);
      EXPECT_EQ(c[2].error_code, -1);
      // The reader clears the whole table before the first component line, so the slot after the
      // last entry must be unused.
      EXPECT_FALSE(c[3].in_use());
    }
  }
}

TEST_F(ReaderTest, FirstLineGivesKindAndRomGeometry) {
  struct Case {
    std::string first_line;
    int output_names;
    MdsKind kind;
    int rom_size_kb, directory_number, directory_bytes;
  };
  // White space before the keyword, and between ROM and the size, may include line ends, so the
  // size can stand on a later line. The number of output names is the size divided by 32, for
  // example 96 / 32 = 3. For RAM the reader sets only the kind, so 0, 1 and 2048 are the values
  // the job held before the read.
  const Case cases[] = {
      {"ram", 1, MdsKind::ram, 0, 1, 2048},
      {"  \r\nRaM  \t", 1, MdsKind::ram, 0, 1, 2048},
      {"Rom 32 1", 1, MdsKind::rom, 32, 1, 512},
      {"ROM\t32\t4", 1, MdsKind::rom, 32, 4, 512},
      {"ROM\r\n\r\n64 2", 2, MdsKind::rom, 64, 2, 512},
      {"ROM 96 2", 3, MdsKind::rom, 96, 2, 1024},
      {"ROM 128\t1  ", 4, MdsKind::rom, 128, 1, 1024},
  };
  for (const auto& c : cases) {
    std::string text = c.first_line + "\r\n";
    // A ROM file needs one name for each 32 KB. With fewer, the asterisk would be taken in place
    // of a name and refused.
    for (int i = 0; i < c.output_names; ++i) text += "OUT" + std::to_string(i + 1) + "\r\n";
    text += "*\r\nMAIN.BAS B\r\n*\r\n";
    ConversionJob job = expect_accepted(text);
    EXPECT_EQ(job.mds_kind, c.kind) << c.first_line;
    EXPECT_EQ(job.rom_size_kb, c.rom_size_kb) << c.first_line;
    EXPECT_EQ(job.directory_number, c.directory_number) << c.first_line;
    EXPECT_EQ(job.directory_bytes, c.directory_bytes) << c.first_line;
    for (int i = 0; i < c.output_names; ++i)
      EXPECT_EQ(job.output_names[i], "OUT" + std::to_string(i + 1) + ".MDS") << c.first_line;
    EXPECT_EQ(job.component_count, 1) << c.first_line;
  }
}

TEST_F(ReaderTest, BadFirstLineIsRefusedWithItsMessage) {
  struct Case {
    std::string first_line, message;
  };
  const std::string kind = "First line of command file must be RAM or ROM";
  const std::string size = "ROM size must be 32, 64, 96 or 128";
  // The reason for a refusal is not always the visible one. An empty first line, or ROM alone,
  // makes the reader skip the line end and take OUT as the keyword or as the size. RAMS, 1289 and
  // 12 are one character longer than their fields allow, and 0x40 likewise has four characters
  // where three fit. The directory number, unlike the size, must be on the same line, so a 2 on
  // the next line does not count.
  const Case cases[] = {
      {"RAMS", kind},
      {"RO", kind},
      {"", kind},
      {"ROM 48 1", size},
      {"ROM 0x40 1", size},
      {"ROM 1289 1", size},
      {"ROM", size},
      {"ROM 32 5", "Directory number must be 1-4 for 32 KB ROM"},
      {"ROM 32 0", "Directory number must be 1-4 for 32 KB ROM"},
      {"ROM 32 12", "Directory number must be 1-4 for 32 KB ROM"},
      {"ROM 64\r\n2", "Directory number must be 1-3 for 64 KB ROM"},
      {"ROM 64 4", "Directory number must be 1-3 for 64 KB ROM"},
      {"ROM 96 3", "Directory number must be 1-2 for 96 KB ROM"},
      {"ROM 128 2", "Directory number must be 1 for 128 KB ROM"},
      {"RAM OUT.MDS", "Illegal output file name"},
      {"ROM 32 1 X", "Illegal output file name"},
  };
  for (const auto& c : cases) expect_refused(c.first_line + "\r\nOUT\r\n*\r\nMAIN.BAS B\r\n*\r\n", c.message);
}

TEST_F(ReaderTest, OutputNamesGetTheMdsExtension) {
  struct Case {
    std::string lines, name;
  };
  // The extension is replaced whatever it was, while the case of the rest is kept. A base name of
  // 20 characters is the longest accepted; the 21 letters in the refused list below are one too
  // many. Lines between the last expected name and the asterisk line are skipped unread.
  const Case cases[] = {
      {"OUT", "OUT.MDS"},
      {"OUT.BIN", "OUT.MDS"},
      {"out.mds", "out.MDS"},
      {"..\\SRC\\PROG.X", "..\\SRC\\PROG.MDS"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST.MDS"},
      {"\r\n \t\r\n OUT \t", "OUT.MDS"},
      {"OUT\r\nEXTRA\r\nLINES ARE IGNORED", "OUT.MDS"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expect_accepted("RAM\r\n" + c.lines + "\r\n*\r\nMAIN.BAS B\r\n*\r\n").output_names[0], c.name)
        << c.lines;
  // OUT MORE fails because nothing but blanks may follow a name on its line. The lone asterisk is
  // refused here, although interactive mode accepts it as the end of the names.
  for (std::string bad : {"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTUVWXY.M", "CON", "A|B", "OUT MORE", "*"})
    expect_refused("RAM\r\n" + bad + "\r\n*\r\nMAIN.BAS B\r\n*\r\n", "Illegal output file name");
}

TEST_F(ReaderTest, InteractiveAsteriskInPlaceOfAnOutputNameEndsTheNames) {
  // The asterisk that stands in for the name is also the asterisk line. If the reader went looking
  // for another one, it would skip MAIN.BAS and stop at the closing asterisk with no components,
  // which the count of 1 rules out. The missing name is built from the typed name, Job.x becoming
  // Job.MDS.
  Outcome ram = read_text(RunMode::interactive, "RAM\r\n*\r\nMAIN.BAS B\r\n*\r\n", "Job.x");
  EXPECT_TRUE(ram.error_flag);
  EXPECT_EQ(ram.job.output_names[0], "Job.MDS");
  EXPECT_EQ(ram.job.component_count, 1);

  Outcome rom = read_text(RunMode::interactive, "ROM 64 1\r\nFIRST\r\n*\r\nMAIN.BAS B\r\n*\r\n");
  EXPECT_TRUE(rom.error_flag);
  EXPECT_EQ(rom.job.output_names[0], "FIRST.MDS");
  // Only the first output name falls back to the typed name; a later one that is missing stays
  // empty.
  EXPECT_TRUE(rom.job.output_names[1].empty());
  EXPECT_EQ(rom.job.component_count, 1);
  EXPECT_EQ(rom.console, "");
}

TEST_F(ReaderTest, InteractiveReadingGoesOnAfterHeadErrors) {
  Outcome kind = read_text(RunMode::interactive, "RAMS\r\nOUT\r\n*\r\nMAIN.BAS B\r\n*\r\n");
  EXPECT_TRUE(kind.error_flag);
  // An unknown keyword is handled as RAM, so one output name is still expected and OUT is read as
  // usual.
  EXPECT_EQ(kind.job.mds_kind, MdsKind::ram);
  EXPECT_EQ(kind.job.output_names[0], "OUT.MDS");
  EXPECT_EQ(kind.job.component_count, 1);

  // Without a ROM size no output name is expected: everything up to the asterisk goes.
  Outcome size = read_text(RunMode::interactive, "ROM 48 1\r\nOUT\r\n*\r\nMAIN.BAS B\r\n*\r\n");
  EXPECT_TRUE(size.error_flag);
  EXPECT_EQ(size.job.mds_kind, MdsKind::rom);
  EXPECT_TRUE(size.job.output_names[0].empty());
  EXPECT_EQ(size.job.component_count, 1);

  Outcome directory = read_text(RunMode::interactive, "ROM 64 7\r\nA\r\nB\r\n*\r\nMAIN.BAS B\r\n*\r\n");
  EXPECT_TRUE(directory.error_flag);
  // The size is stored before the directory number is checked. A bad number therefore keeps the 64
  // KB and its two output names, and only the number falls back to 1.
  EXPECT_EQ(directory.job.rom_size_kb, 64);
  EXPECT_EQ(directory.job.directory_number, 1);
  EXPECT_EQ(directory.job.output_names[1], "B.MDS");
  EXPECT_EQ(directory.job.component_count, 1);
}

TEST_F(ReaderTest, NameFieldGivesDevelopmentAndHandheldNames) {
  struct Case {
    std::string line, dev_name, handheld_name;
  };
  // Without parentheses the handheld name comes from the base name, without its path and cut to
  // four characters: SCAN1 gives SCAN. It is capitalised, while the development name keeps its
  // case. The last name is exactly 20 characters long with its extension, the most that is
  // accepted.
  const Case cases[] = {
      {"PROG.EXE A", "PROG.EXE", "PROG"},
      {"ABCDEFGH.DAT D 0 0", "ABCDEFGH.DAT", "ABCD"},
      {"C:\\WORK\\SCAN1.EXE A", "C:\\WORK\\SCAN1.EXE", "SCAN"},
      {"prog.exe(prog) a", "prog.exe", "PROG"},
      {"PROG.EXE(P1)\tH", "PROG.EXE", "P1"},
      {"ABCDEFGHIJKLMNOP.BAS(X) B", "ABCDEFGHIJKLMNOP.BAS", "X"},
  };
  for (const auto& c : cases) {
    ConversionJob job = expect_accepted(ram_head + c.line + "\r\n*\r\n");
    EXPECT_EQ(job.components[0].dev_name, c.dev_name) << c.line;
    EXPECT_EQ(job.components[0].dev_name_length, static_cast<int>(c.dev_name.size())) << c.line;
    EXPECT_EQ(job.components[0].handheld_name, c.handheld_name) << c.line;
  }
}

TEST_F(ReaderTest, BadNameFieldIsRefusedWithItsMessage) {
  struct Case {
    std::string lines, message;
  };
  // A derived name that breaks the rules is shown as empty, while a given one is shown in
  // capitals, or as typed when it is too long. Strings holding a NUL pass their length explicitly,
  // since a plain literal would end at the NUL. In PROG.EXE()(AB) the first pair decides, and it
  // is empty, even though the last pair has text. MAIN.EXE(main) collides with the name derived
  // from MAIN.BAS, because names are capitalised before they are compared.
  const Case cases[] = {
      {"1PROG.EXE A", "Handheld file name \"\" must begin with a letter"},
      {"MY_PROG.EXE A", "Handheld file name \"\" must be alphanumeric"},
      {"\x1a A", "Handheld file name \"\" must be alphanumeric"},  // Ctrl-Z is no end of a disk file
      {"PROG.EXE(PROGRAM) A", "Handheld file name \"PROGRAM\" is longer than 4 characters"},
      {"PROG.EXE(1AB) A", "Handheld file name \"1AB\" must begin with a letter"},
      {"PROG.EXE(a_b) A", "Handheld file name \"A_B\" must be alphanumeric"},
      {"PROG.EXE(p\x94""cs) A", "Handheld file name \"P\x94""CS\" must be alphanumeric"},
      {std::string("PROG.EXE(\0\0\0S) A", 16), "Handheld file name \"\" must be alphanumeric"},
      {"(MAIN) B", "Missing development system file name for \"MAIN\""},
      {"() B", "Illegal development system file name \"()\""},
      {")X B", "Illegal development system file name \")X\""},
      {"PROG.EXE() A", "Illegal handheld file name for \"PROG.EXE\""},
      {"PROG.EXE(ABC A", "Illegal handheld file name for \"PROG.EXE\""},
      {"PROG.EXE)ABC A", "Illegal handheld file name for \"PROG.EXE\""},
      {"PROG.EXE()(AB) A", "Illegal handheld file name for \"PROG.EXE\""},
      {"ABCDEFGHIJKLMNOPQRSTU.BAS(X) B", "Development system file name is longer than 20 characters"},
      {"A*B.DAT(X) D 0 0", "Illegal development system file name \"A*B.DAT\""},
      {"A.D?T(X) D 0 0", "Illegal development system file name \"A.D?T\""},
      {"CON.EXE(X) A", "Illegal development system file name \"CON.EXE\""},
      {std::string("A\0B.DAT(X) D 0 0", 16), std::string("Illegal development system file name \"A\0B.DAT\"", 46)},
      {"*X A", "Information for \"*X\" is in illegal format"},
      // A name field of 127 characters is read whole; one of 128 cannot be read.
      {"ABC.DAT(" + std::string(118, 'X') + ") D 0 0",
       "Handheld file name \"" + std::string(118, 'X') + "\" is longer than 4 characters"},
      {"ABC.DAT(" + std::string(119, 'X') + ") D 0 0", "Information for \"ABC.DAT\" is in illegal format"},
      {"MAIN.BAS B\r\nMAIN.EXE(main) A", "Duplicate handheld file name \"MAIN\""},
  };
  for (const auto& c : cases) expect_refused(ram_head + c.lines + "\r\n*\r\n", c.message);
}

TEST_F(ReaderTest, FileTypeAndSizesFollowTheExtensionAndTheFile) {
  make_sized_files();
  struct Case {
    std::string line;
    char type;
    int allocated, increment;
    unsigned actual;
  };
  // Sizes are given in hexadecimal paragraphs and actual sizes in bytes: 100 bytes need 7
  // paragraphs. PROG.EXE and NOTE are not created here, and a file that is absent measures 0, so
  // any allocation suits it. FFFF is the largest value that four digits can give.
  const Case cases[] = {
      {"MAIN.BAS(MAIN) B", 'B', 0, 0, 0},
      {"PROG.EXE(PROG) h", 'H', 0, 0, 0},
      {"PROG.EXE(PROG) d 1 2", 'D', 1, 2, 0},
      {"EMPTY.DAT D 0000 0000", 'D', 0, 0, 0},
      {"HUNDRED.DAT(HUND) D 7 1", 'D', 7, 1, 100},
      {"HUNDRED.DAT(HUND) D ffff FfFf", 'D', 0xFFFF, 0xFFFF, 100},
      {"BIG.EXE(BIG) D 3 0", 'D', 3, 0, 33},
      {"NOTE(NOTE)\tD\t0\t0 \t", 'D', 0, 0, 0},
  };
  for (const auto& c : cases) {
    ConversionJob job = expect_accepted(ram_head + c.line + "\r\n*\r\n");
    const ComponentEntry& e = job.components[0];
    EXPECT_EQ(e.file_type, c.type) << c.line;
    EXPECT_EQ(e.allocated_paras, c.allocated) << c.line;
    EXPECT_EQ(e.increment_paras, c.increment) << c.line;
    EXPECT_EQ(e.actual_size, c.actual) << c.line;
  }
  // In a ROM a data file has no sizes.
  ConversionJob rom = expect_accepted("ROM 32 1\r\nOUT\r\n*\r\nHUNDRED.DAT(HUND) D\r\n*\r\n");
  EXPECT_EQ(rom.components[0].file_type, 'D');
  // Only data files in a RAM job are measured, so the 100 bytes of HUNDRED.DAT do not show up
  // here.
  EXPECT_EQ(rom.components[0].actual_size, 0u);
}

TEST_F(ReaderTest, BadFileTypeOrSizeIsRefusedWithItsMessage) {
  make_sized_files();
  const std::string allocated = "Allocated size for \"HUND\" must be 0-FFFFh and not less than actual size";
  const std::string increment = "Size increment for \"HUND\" must be 0-FFFFh";
  struct Case {
    std::string line, message;
    bool rom = false;
  };
  // Each line carries its own line end, because some cases depend on where the file stops. A type
  // or size that runs into the end of the file counts as unread, so B at the very end is a bad
  // type. With blanks after it the B is read, but no line end follows, and the whole line is in
  // illegal format. For HUND, 6 paragraphs hold 96 bytes, fewer than 100. In a ROM the sizes are
  // surplus text.
  const Case cases[] = {
      {"DATA.DAT(DATA) a\r\n", "File type for \"DATA\" must be A, B, D or H"},
      {"MAIN.BAS(MAIN) BX\r\n", "File type for \"MAIN\" must be A, B, D or H"},
      {"MAIN.BAS(MAIN) D\r\n", "File type for \"MAIN\" must be A, B, D or H"},
      {"PROG.EXE(PROG) B\r\n", "File type for \"PROG\" must be A, B, D or H"},
      {"NOTE.TXT(NOTE) A\r\n", "File type for \"NOTE\" must be A, B, D or H"},
      {"MAIN.BAS(MAIN)\r\n", "File type for \"MAIN\" must be A, B, D or H"},
      {"MAIN.BAS(MAIN) B", "File type for \"MAIN\" must be A, B, D or H"},  // cut off by the end of the file
      {"HUNDRED.DAT(HUND) D\r\n", allocated},
      {"HUNDRED.DAT(HUND) D 6 0\r\n", allocated},
      {"HUNDRED.DAT(HUND) D 10000 0\r\n", allocated},
      {"HUNDRED.DAT(HUND) D 0x7 0\r\n", allocated},
      {"BIG.EXE(HUND) D 2 0\r\n", allocated},
      {"HUNDRED.DAT(HUND) D 7\r\n", increment},
      {"HUNDRED.DAT(HUND) D 7 G\r\n", increment},
      {"HUNDRED.DAT(HUND) D 7 1", increment},
      {"MAIN.BAS(MAIN) B extra\r\n", "Information for \"MAIN.BAS\" is in illegal format"},
      {"HUNDRED.DAT(HUND) D 7 1 0\r\n", "Information for \"HUNDRED.DAT\" is in illegal format"},
      {"MAIN.BAS(MAIN) B  ", "Information for \"MAIN.BAS\" is in illegal format"},
      {"DATA.DAT(DATA) D 0040 0010\r\n", "Information for \"DATA.DAT\" is in illegal format", true},
  };
  for (const auto& c : cases)
    expect_refused((c.rom ? "ROM 32 1\r\nOUT\r\n*\r\n" : ram_head) + c.line, c.message);
}

// The names F0 to F127 have at most four characters and all differ, so the derived handheld names
// cannot set off the length or duplicate check before the count is reached. The zero sizes are
// written for RAM only, since in a ROM they would make the line illegal.
std::string component_lines(int count, bool ram) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append("F").append(std::to_string(i)).append(ram ? ".DAT D 0 0\r\n" : ".DAT D\r\n");
  return text;
}

TEST_F(ReaderTest, ComponentCountIsCheckedAgainstTableAndDirectory) {
  struct Case {
    std::string head;
    int lines;
    std::string tail, message;  // message empty: accepted
  };
  const std::string rom32 = "ROM 32 1\r\nA\r\n*\r\n", rom96 = "ROM 96 1\r\nA\r\nB\r\nC\r\n*\r\n";
  // The table holds 127 entries. Once it is full the reader only looks at the next character that
  // is not white space: an asterisk or the end of the file is fine, while the F of a 128th line is
  // one file too many. The ROM limits go with the directory size: 31 files for the 512 bytes of a
  // 32 or 64 KB ROM, 63 for the 1024 bytes of a 96 KB one. They are checked after all the lines
  // have been read.
  const Case cases[] = {
      {ram_head, 127, "*\r\n", ""},
      {ram_head, 127, "", ""},
      {ram_head, 127, " \r\n\t*", ""},
      {ram_head, 128, "*\r\n", "The number of component files exceeds 127"},
      {ram_head, 0, "*\r\n", "There are no component files"},
      {ram_head, 0, "", "There are no component files"},
      {rom32, 31, "*\r\n", ""},
      {rom32, 32, "*\r\n", "The number of component files exceeds 31"},
      {"ROM 64 1\r\nA\r\nB\r\n*\r\n", 32, "*\r\n", "The number of component files exceeds 31"},
      {rom96, 63, "*\r\n", ""},
      {rom96, 64, "*\r\n", "The number of component files exceeds 63"},
  };
  for (const auto& c : cases) {
    std::string text = c.head + component_lines(c.lines, c.head == ram_head) + c.tail;
    if (c.message.empty())
      EXPECT_EQ(expect_accepted(text).component_count, c.lines);
    else
      expect_refused(text, c.message);
  }
}

TEST_F(ReaderTest, EndOfFileEndsTheList) {
  // Without the closing asterisk line; a last line cut off inside its name field is not read.
  EXPECT_EQ(expect_accepted(ram_head + "MAIN.BAS B\r\nPROG.EXE A\r\n").component_count, 2);
  // A cut inside the name field drops the line silently, whereas a cut inside the type or a size
  // is an error, as the bad type and size cases show.
  EXPECT_EQ(expect_accepted(ram_head + "MAIN.BAS B\r\nPROG.EX").component_count, 1);
  // With line feeds alone the file is one line.
  expect_refused("RAM\nOUT\n*\nMAIN.BAS B\n*\n", "First line of command file must be RAM or ROM");
  // Whatever follows the closing asterisk is not read.
  EXPECT_EQ(expect_accepted(ram_head + "MAIN.BAS B\r\n* and then\r\nPROG.EXE A\r\n").component_count, 1);
}

// File reads fail once `limit` bytes have been delivered.
class FailingReadDos : public platform::TestDos {
 public:
  std::size_t limit = 0;
  std::optional<std::size_t> read(platform::Handle handle, void* buffer, std::size_t count) override {
    if (delivered_ >= limit) return std::nullopt;
    // The request is trimmed to what is left, so exactly `limit` bytes arrive before the first
    // failure, however large the reads are.
    auto got = TestDos::read(handle, buffer, std::min(count, limit - delivered_));
    if (got) delivered_ += *got;
    return got;
  }

 private:
  std::size_t delivered_ = 0;
};

TEST_F(ReaderTest, ReadErrorEndsTheFile) {
  const std::string good = ram_head + "MAIN.BAS B\r\n";
  write_file("JOB.CMD", good + "PROG.EXE A\r\n*\r\n");
  FailingReadDos failing;
  // The failure falls right after the line end of MAIN.BAS, so that entry is complete. The reader
  // treats it like an ordinary end of file: PROG.EXE is never seen and nothing is printed.
  failing.limit = good.size();
  // The reader gets its bytes through platform::dos(), so the failing services must be in place
  // before it is called.
  platform::ScopedDos in_use(failing);
  ConversionJob job;
  init_job(job, RunMode::command_file);
  read_command_file(job, "JOB");
  EXPECT_EQ(job.component_count, 1);
  EXPECT_EQ(failing.console(), "");
}

TEST_F(ReaderTest, NameFieldTooLongToReadIsRefusedNotDropped) {
  // About a million characters, of which the reader keeps 127 while it consumes the rest. The
  // message names the entry by its first 20 characters, the most a development name can hold, and
  // the complaint about the name's length is left out in favour of the illegal format.
  std::string field(1 << 20, 'A');
  expect_refused(ram_head + "MAIN.BAS B\r\n" + field + "(X) D 0 0\r\nPROG.EXE A\r\n*\r\n",
                 "Information for \"AAAAAAAAAAAAAAAAAAAA\" is in illegal format");
}

TEST_F(ReaderTest, InteractiveErrorsKeepTheEntriesRead) {
  // Errors inside lines: the entries stay, with what could be read.
  Outcome inside = read_text(RunMode::interactive,
                             ram_head + "1PROG.EXE A\r\nPROG.EXE(PROGRAM) A\r\nDATA.DAT(DATA) A\r\nMAIN.BAS B\r\n*\r\n");
  EXPECT_TRUE(inside.error_flag);
  EXPECT_EQ(inside.console, "");
  ASSERT_EQ(inside.job.component_count, 4);
  EXPECT_EQ(inside.job.components[0].dev_name, "1PROG.EXE");
  EXPECT_EQ(inside.job.components[0].handheld_name, "");
  // The given name PROGRAM is an error, yet its first four characters are stored.
  EXPECT_EQ(inside.job.components[1].handheld_name, "PROG");
  // The type is stored before it is checked against the extension, so the user finds the wrong
  // letter in the table and can correct it.
  EXPECT_EQ(inside.job.components[2].file_type, 'A');
  EXPECT_EQ(inside.job.components[3].handheld_name, "MAIN");

  // A line in illegal format ends the reading; the entries before it stay.
  Outcome illegal = read_text(RunMode::interactive, ram_head + "MAIN.BAS B\r\n*X A\r\nPROG.EXE A\r\n*\r\n");
  EXPECT_TRUE(illegal.error_flag);
  EXPECT_EQ(illegal.job.component_count, 1);
  // The name *X was already in the slot when the line was refused; the reader has to clear it
  // again so that no half-read entry is left behind the count.
  EXPECT_FALSE(illegal.job.components[1].in_use());

  // Further text at the end of a line is accepted on screen.
  Outcome trailing = read_text(RunMode::interactive,
                               "ROM 32 1\r\nOUT\r\n*\r\nDATA.DAT(DATA) D 0040 0010\r\nMAIN.BAS B\r\n*\r\n");
  // The same kind of line, a ROM data file with sizes, is refused in command-file mode. Here the
  // surplus text is skipped without even setting the flag.
  EXPECT_FALSE(trailing.error_flag);
  EXPECT_EQ(trailing.job.component_count, 2);

  // A good file leaves the flag clear, whatever an earlier reading left.
  command_file_error_flag() = true;
  write_file("JOB.CMD", ram_head + "MAIN.BAS B\r\n*\r\n");
  ConversionJob job;
  init_job(job, RunMode::interactive);
  read_command_file(job, "JOB");
  EXPECT_FALSE(command_file_error_flag());
}

TEST_F(ReaderTest, BadCommandFileNameEndsTheProgramInBothModes) {
  write_file("JOB.CMD", ram_head + "MAIN.BAS B\r\n*\r\n");
  // These two errors come before any reading of the file and do not depend on the run mode, so
  // even interactive mode ends with exit code 1. NOFILE.X is looked for as NOFILE.CMD, but the
  // message repeats the name as typed.
  for (RunMode mode : {RunMode::command_file, RunMode::interactive}) {
    Outcome device = read(mode, "CON");
    EXPECT_EQ(device.exit_code, 1);
    EXPECT_EQ(device.console, "Error: illegal command file name \"CON\"\a\r\n");
    Outcome missing = read(mode, "NOFILE.X");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.console, "Error: command file \"NOFILE.X\" not found\a\r\n");
    Outcome found = read(mode, "job.bin");  // the extension is replaced, the case does not matter
    EXPECT_FALSE(found.exit_code);
    EXPECT_EQ(found.job.component_count, 1);
  }
}

// Whatever the bytes, the reader ends with a job or with the refusal of a command file.
TEST_F(ReaderTest, AnyBytesEndInAJobOrARefusal) {
  // The fixed seed gives the same 300 texts on every run, so a failure can be repeated. The pieces
  // are mostly fragments of valid files, which gets more of the texts past the first line than
  // random bytes would.
  std::mt19937 random(20261222);
  const std::string pieces[] = {"RAM", "ROM", " 32", " 64 2", "\r", "\n", "\t", " ", "*", "(", ")", "MAIN.BAS",
                                "X.EXE", "D", "B", "A", "0040", "FFFFF", "\x1a", std::string(1, '\0'), "\xff"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    for (RunMode mode : {RunMode::command_file, RunMode::interactive}) {
      Outcome outcome = read_text(mode, text);
      if (outcome.exit_code) {
        // The name is legal and the file exists, so in interactive mode nothing is left that may
        // end the program.
        EXPECT_EQ(mode, RunMode::command_file);
        EXPECT_EQ(*outcome.exit_code, 1);
        EXPECT_TRUE(outcome.console.starts_with("Error: illegal command file\a\r\n")) << outcome.console;
        EXPECT_TRUE(outcome.console.ends_with("\r\n"));
      } else {
        EXPECT_EQ(outcome.console, "");
        EXPECT_LE(outcome.job.component_count, component_table_size);
      }
    }
  }
}

}  // namespace
}  // namespace orvel::testing
