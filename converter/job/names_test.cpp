/*
 * Pins the naming rules, the job bookkeeping, the file measuring and the error table that the
 * screens build on. Nearly all tests are tables of cases run through one call, with the input
 * streamed into the failure message so that a failing row names itself. Each test that needs a
 * ConversionJob builds its own, so no state passes from one test to the next. Only the measuring
 * test touches real files, which it makes after creating a scratch folder.
 */
#include "converter/job/names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "converter/job/error_table.h"
#include "platform/scratch_folder.h"

namespace orvel {
namespace {

TEST(NameBuilder, ReplacesOrAddsTheExtension) {
  struct Case {
    std::string_view source;
    Extension code;
    std::string_view expected;
  };
  const Case cases[] = {
      {"PROG", Extension::cmd, "PROG.CMD"},
      {"..\\SRC\\PROG.X", Extension::mds, "..\\SRC\\PROG.MDS"},
      {"A.B.C", Extension::mmp, "A.MMP"},
      {"ABCDEFGHIJKLMNOPQRST", Extension::mds, "ABCDEFGHIJKLMNOPQRST.MDS"},
      {"ABCDEFGHIJKLMNOPQRSTUVW", Extension::mds, "ABCDEFGHIJKLMNOPQRST.MDS"},
      {".\\X", Extension::temp_output, ".\\X.%%%"},
      {"prog.mds", Extension::mbk, "prog.MBK"},
      {"MAIN.BAS", Extension::temp_map, "MAIN.%%B"},
      {"MAIN.BAS", Extension::bht, "MAIN.BHT"},
      {"MAIN", Extension::bmp, "MAIN.BMP"},
      {"OUT.MDS", Extension::mdr, "OUT.MDR"},
      {"OUT.MDS", Extension::imp, "OUT.IMP"},
      {"OUT.MDS", Extension::temp_listing, "OUT.%%M"},
      {"OUT.MDS", Extension::temp_command, "OUT.%%C"},
      {"OUT", Extension::cbk, "OUT.CBK"},
      {"SCAN", Extension::program, "SCAN.EXE"},
      {"HNSP", Extension::handler, "HNSP.EXE"},
      {"DATA", Extension::data, "DATA.DAT"},
      {"MAIN", Extension::basic, "MAIN.BAS"},
      {"NAME.X", Extension(0), "NAME."},
      {"NAME", Extension(99), "NAME."},
  };
  for (const auto& c : cases) EXPECT_EQ(build_name(c.source, c.code), c.expected) << c.source;
  // Twenty kept characters, the dot and three extension letters make 24.
  EXPECT_EQ(build_name("ABCDEFGHIJKLMNOPQRST", Extension::mds).size(), 24u);
}

TEST(BaseName, SkipsDrivesFoldersAndPathSteps) {
  struct Case {
    std::string_view path, base;
  };
  const Case cases[] = {
      {"C:\\WORK\\SCAN1.EXE", "SCAN1"}, {"..\\SRC\\PROG.X", "PROG"}, {".\\A", "A"},
      {"A:PROG", "PROG"},               {"PROG.", "PROG"},           {"C:\\", ""},
      {".MDS", ""},                     {"X\\..\\Y.Z", "Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(base_name(c.path), c.base) << c.path;
}

// Device names are matched against the whole base, in any case and whatever the folder or
// extension: C:\X\AUX.DAT is refused, while CONS, COMX and COM10 pass because they only begin like
// a device.
TEST(LegalFileName, RefusesDevicesForbiddenCharactersAndEmptyBases) {
  struct Case {
    std::string_view name;
    bool legal;
  };
  const Case cases[] = {
      {"COM1", false},      {"com9.mds", false}, {"C:\\X\\AUX.DAT", false}, {"CON", false},
      {"con.MDS", false},   {"PRN", false},      {"CRT.X", false},          {"clock", false},
      {"COM0", false},      {"A*B", false},      {"A|B.MDS", false},        {"A+B", false},
      {"A\"B", false},      {"A,B", false},      {"A;B", false},            {"A<B", false},
      {"A=B", false},       {"A>B", false},      {"A?B", false},            {"A[B", false},
      {"A]B", false},       {"A/B", false},      {"", false},               {".MDS", false},
      {"C:\\DIR\\", false}, {"COMX", true},      {"CONS", true},            {"COM10", true},
      {"PROG.MDS", true},   {"..\\SRC\\P.X", true}, {"A:B", true},          {"NUL", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_legal_file_name(c.name), c.legal) << c.name;
}

// When a name has two faults the leading digit wins: 9_ reports the digit, not the underscore.
// Lower case passes, so the check itself does not demand folded names.
TEST(HandheldName, CheckGivesTheFirstFault) {
  struct Case {
    std::string_view name;
    int result;
  };
  const Case cases[] = {
      {"AB", name_ok},   {"ab", name_ok},        {"A1", name_ok},
      {"A_1", name_not_alphanumeric}, {"9AB", name_begins_with_digit}, {"9_", name_begins_with_digit},
      {"A 1", name_not_alphanumeric}, {"\xC4X", name_not_alphanumeric},
  };
  for (const auto& c : cases) {
    ConversionJob job;
    // Slot 0 has no earlier entry, so a duplicate can never hide the result under test.
    job.components[0].handheld_name.assign(c.name);
    EXPECT_EQ(check_handheld_name(job, 0), c.result) << c.name;
  }
}

// Only lower slots are compared, so the first holder of a name keeps it: slot 0 passes and slot 3,
// with the same MAIN, is the duplicate.
TEST(HandheldName, DuplicatesAreFoundOnlyAmongEarlierEntries) {
  ConversionJob job;
  job.components[0].handheld_name.assign("MAIN");
  job.components[3].handheld_name.assign("MAIN");
  job.components[4].handheld_name.assign("main");
  EXPECT_EQ(check_handheld_name(job, 0), name_ok);
  EXPECT_EQ(check_handheld_name(job, 3), name_duplicate);
  EXPECT_EQ(check_handheld_name(job, 4), name_ok);  // exact comparison
}

// The default is the first four characters of the base in upper case, and only those four are
// judged: ABCD_FG passes because its underscore is fifth, ABC_EFG fails because it is fourth. On
// failure the name comes back empty.
TEST(HandheldName, DefaultComesFromTheBaseName) {
  struct Case {
    std::string_view dev_name;
    int status;
    std::string_view name;
  };
  const Case cases[] = {
      {"C:\\WORK\\SCAN1.EXE", name_ok, "SCAN"},
      {"1ST.EXE", name_begins_with_digit, ""},
      {"MY_PROG.EXE", name_not_alphanumeric, ""},
      {"ABCDEFGH.DAT", name_ok, "ABCD"},
      {"ab.bas", name_ok, "AB"},
      {"ABC_EFG.DAT", name_not_alphanumeric, ""},
      {"ABCD_FG.DAT", name_ok, "ABCD"},
      {"C:\\WORK\\", name_no_base, ""},
      {".DAT", name_no_base, ""},
  };
  for (const auto& c : cases) {
    auto result = default_handheld_name(c.dev_name);
    EXPECT_EQ(result.status, c.status) << c.dev_name;
    EXPECT_EQ(result.name.view(), c.name) << c.dev_name;
  }
  auto padded = default_handheld_name("AB.DAT");
  // Five bytes are compared with an explicit length, since a plain C string would end at the first
  // zero and not show the padding after AB.
  EXPECT_EQ(std::string(padded.name.bytes, 5), std::string("AB\0\0\0", 5));
}

// Anything other than BAS or EXE counts as data, including a missing or partial extension (X.EX).
// For an EXE the 'A' is only a first guess, as the handheld pass then asks the user.
TEST(ClassifyByExtension, LooksAtTheExtensionInAnyCase) {
  struct Case {
    std::string_view name;
    char type;
  };
  const Case cases[] = {
      {"MAIN.BAS", 'B'}, {"main.bas", 'B'}, {"SCAN.EXE", 'A'}, {"scan.Exe", 'A'},
      {"DATA.DAT", 'D'}, {"DATA", 'D'},     {"..\\X.EXE", 'A'}, {"X.EXE.BAK", 'D'},
      {"X.EX", 'D'},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_by_extension(c.name), c.type) << c.name;
}

TEST(JobModel, ClearEntryAndComponentCount) {
  ConversionJob job;
  init_job(job, RunMode::interactive);
  EXPECT_EQ(job.ram_units, 2);
  EXPECT_EQ(job.directory_bytes, 2048);
  EXPECT_EQ(component_file_limit(job), 127);
  EXPECT_EQ(ram_space_paras(job), 16096);
  job.components[0].set_dev_name("A.DAT");
  job.components[5].set_dev_name("B.DAT");
  // The count is the last used slot plus one, not the number of used slots: slots 0 and 5 give 6.
  // After clear_entry it must be recounted, and then falls to 1.
  recount_components(job);
  EXPECT_EQ(job.component_count, 6);
  job.components[5].error_code = 7;
  job.components[5].actual_size = 9;
  clear_entry(job, 5);
  const ComponentEntry& cleared = job.components[5];
  EXPECT_FALSE(cleared.in_use());
  // Code 0 has a message of its own in the error table, so "no error" has to be -1.
  EXPECT_EQ(cleared.error_code, -1);
  EXPECT_EQ(cleared.actual_size, 0u);
  EXPECT_EQ(cleared.file_type, 0);
  recount_components(job);
  EXPECT_EQ(job.component_count, 1);
  // Each row holds ROM size in KB, directory bytes and file limit. The limits equal the bytes
  // divided by 16, less one: 512 / 16 - 1 = 31 and 1024 / 16 - 1 = 63.
  for (auto [size, bytes, limit] : {std::tuple{32, 512, 31}, {64, 512, 31}, {96, 1024, 63}, {128, 1024, 63}}) {
    job.directory_bytes = directory_bytes_for_rom(size);
    EXPECT_EQ(job.directory_bytes, bytes);
    EXPECT_EQ(component_file_limit(job), limit);
  }
  job.components[0].set_dev_name("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(job.components[0].dev_name_length, 20);
}

TEST(Measure, TakesTheFileLengthLessTheExeHeader) {
  platform::ScratchFolder folder;
  // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before measure looks. Two names differ in case from those stored in the job, so the lookup has
  // to ignore case.
  std::ofstream("data.dat") << std::string(100, 'x');
  std::ofstream("PROG.EXE") << std::string(612, 'x');
  std::ofstream("TINY.EXE") << std::string(10, 'x');
  ConversionJob job;
  job.components[0].set_dev_name("DATA.DAT");
  job.components[1].set_dev_name("prog.exe");
  job.components[2].set_dev_name("TINY.EXE");
  job.components[3].set_dev_name("MISSING.DAT");
  job.components[3].actual_size = 77;
  for (int i = 0; i < 4; ++i) measure(job, i);
  // An EXE loses 512 header bytes, 612 - 512 = 100, and one shorter than the header gives 0
  // instead of wrapping round. A missing file leaves the earlier size, 77, untouched.
  EXPECT_EQ(job.components[0].actual_size, 100u);
  EXPECT_EQ(job.components[1].actual_size, 100u);
  EXPECT_EQ(job.components[2].actual_size, 0u);
  EXPECT_EQ(job.components[3].actual_size, 77u);
}

TEST(ErrorTable, HoldsFortyFourMessagesEndingWithABell) {
  for (int code = 0; code < error_table_size; ++code) {
    std::string_view text = error_message(code);
    // These four codes have no text, and their places stay empty so that the codes after them keep
    // their numbers.
    bool unused = code == 8 || code == 11 || code == 15 || code == 18;
    EXPECT_EQ(text.empty(), unused) << code;
    if (!unused) {
      EXPECT_EQ(text.back(), '\a') << code;
    }
  }
  EXPECT_EQ(error_message(19), "Error: file name \"%s\"\r\n       is longer than 20 characters\a");
  EXPECT_EQ(error_message(43), "Warning: error occurred while processing command file\a");
  // Codes just outside 0 to 43 give an empty text, including the -1 that a cleared entry holds.
  EXPECT_TRUE(error_message(44).empty());
  EXPECT_TRUE(error_message(-1).empty());
  EXPECT_EQ(rom_fit_error(32), 14);
  EXPECT_EQ(rom_fit_error(64), 36);
  EXPECT_EQ(rom_fit_error(96), 37);
  EXPECT_EQ(rom_fit_error(128), 38);
}

}  // namespace
}  // namespace orvel
