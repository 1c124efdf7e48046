// bastok: listings to program files, compiled program dumps, and the program itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "converter/basic/compile_test_support.h"
#include "formats/basic_listing.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tools/bastok/bht_dump.h"

namespace bastok {
namespace {

using orvel::basic::test_support::hex_of;
using ::testing::HasSubstr;

// Two digits a byte and a blank between bytes, so the first n bytes take 3 * n characters, which
// is how a test cuts the text after a whole byte.
std::string hex(const std::vector<std::uint8_t>& bytes) { return hex_of(bytes.data(), bytes.size()); }

TEST(Listing, BuildsHeaderLinesAndVariableTable) {
  BuildResult built = build_program(
      "header 7 1 2 3 4 5 6 8\n"
      "10 key:3C str:\"AB\"   # a comment\n"
      "\n"
      "variables\n"
      "A$ 04 01 02 03 04\n"
      "B 00\n");
  // The header is ten words, 20 bytes, and the listing gives the middle eight. The last word is
  // the sum of the nine before it: 21 + 7 + 1 + 2 + 3 + 4 + 5 + 6 + 8 = 57, or 39h. B gives one
  // byte where A$ gives five, and the other four are written as zeros.
  ASSERT_EQ(built.error, "");
  // Table: 7 + 6 bytes and its ending 0; word 0 - word 1 is that length.
  EXPECT_EQ(hex(built.bytes),
            "15 00 07 00 01 00 02 00 03 00 04 00 05 00 06 00 08 00 39 00 "
            "09 0A 00 3C 04 41 42 00 00 00 "
            "04 01 02 03 04 41 24 00 00 00 00 00 42 00");
}

TEST(Listing, ElementsAndReferences) {
  BuildResult built = build_program(
      "10 ref:20 dataref:10 unres:120 undef:500 int:-1 num:1.5 text:\"SYSW\" data:\"1,\"\"2\"\n"
      "20 fn:1A var:X par:#0 fname:X ( ) = , : op:28 lay:80 raw:0D4100 note:N\n"
      "variables\nX 00\n");
  ASSERT_EQ(built.error, "");
  std::vector<std::uint8_t> lines(built.bytes.begin() + 20, built.bytes.end());
  // Line 10 is 42 bytes; ref:20 is measured from its operand's end (offset 6).
  EXPECT_EQ(hex(lines).substr(0, 3 * 40),
            "2A 0A 00 09 24 00 0A F7 FF 09 00 00 0B 31 32 30 00 10 F4 01 02 FF FF 03 31 2E 35 00 "
            "08 53 59 53 57 00 0C 31 2C 22 22 32 ");
}

TEST(Listing, ReportsMistakesWithTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"10 key:20\n", "line 1: number out of range: 20"},
      {"10 ref:30\n", "line 1: no line 30"},
      {"10 var:Q\n", "line 1: no variable named Q"},
      {"10 bogus\n", "line 1: unknown element bogus"},
      {"10 str:\"open\n", "line 1: text without its closing quote"},
      {"\n10 key:30\n10 key:30\n", "line 3: line 10 twice"},
      {"variables\nA 20\n", "line 2: number out of range: 20"},
  };
  for (const auto& [listing, error] : cases) EXPECT_EQ(build_program(listing).error, error) << listing;
}

TEST(Dump, ShowsHeaderLinesAndDescriptors) {
  orvel::basic::test_support::Outcome out = orvel::basic::test_support::compile_listing(
      "10 key:44 data:\"1\" dataref:10\n20 key:30 var:A = fn:1A ref:10\nvariables\nA 00\n", "DEMO");
  ASSERT_EQ(out.code, orvel::basic::CompileResult::success);
  EXPECT_EQ(dump_compiled_program(out.program),
            "program size      002Eh\n"
            "signature         BP\n"
            "variable space    0001h paragraphs\n"
            "descriptor table  0029h\n"
            "data chain start  0015h\n"
            "option base       1\n"
            "program name      DEMO\n"
            "lines\n"
            "  0010  10 key:46 data:\"1\" dataref:0000h\n"
            "  001B  20 key:30 var:@0000 = fn:A9 ref:0010h\n"
            "descriptors\n"
            "  @0000  flags 00  size 8  address 0000:0\n");
}

TEST(Program, BuildsCompilesAndDumps) {
  const char* build_dir = std::getenv("KIT_BUILD_DIR");
  ASSERT_NE(build_dir, nullptr);
  platform::ScratchFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the listing is complete on
  // disk before the tool reads it.
  std::ofstream("demo.txt") << "10 key:3C str:\"HI\"\n";
  std::string tool = std::string(build_dir) + "/bin/bastok";
  // std::system returns a wait status rather than the plain exit code, so these checks tell only
  // zero from nonzero.
  EXPECT_EQ(std::system((tool + " build demo.txt DEMO.BAS").c_str()), 0);
  EXPECT_EQ(std::system((tool + " compile DEMO.BAS DEMO >compile.out").c_str()), 0);
  EXPECT_EQ(std::system((tool + " dump DEMO.BHT >dump.out").c_str()), 0);
  std::ifstream dump("dump.out");
  std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  // The compiler has its own keyword codes: 3C in the listing comes out as 39 in the compiled
  // line.
  EXPECT_THAT(text, HasSubstr("  0010  10 key:39 str:\"HI\"\n"));
  EXPECT_NE(std::system((tool + " build missing.txt X.BAS 2>/dev/null").c_str()), 0);
}

TEST(Program, CompileNamesTheFilesOfItsResultAndDumpRefusesOtherFiles) {
  using kit_test_support::program_path;
  using kit_test_support::run_program;
  namespace fs = std::filesystem;
  platform::ScratchFolder folder;
  const fs::path bastok = program_path("bastok");
  std::ofstream(folder.path() / "good.txt") << "10 key:3C str:\"HI\"\n";
  std::ofstream(folder.path() / "bad.txt") << "10 key:3C undef:500\n";
  // "made" is built from the good listing, so that the directory in its output's place is the one
  // thing that can stop its compilation.
  for (const char* name : {"good", "bad", "made"})
    ASSERT_EQ(run_program(bastok, {"build", std::string(name) == "made" ? "good.txt" : std::string(name) + ".txt",
                                   std::string(name) + ".BAS"}, folder.path()).exit_code, 0);
  fs::create_directory(folder.path() / "MADE.BHT");  // the compiled program cannot be created
  const struct {
    const char* input;
    int result;
    const char* message;  // on standard output for success, else on standard error
    const char* map;      // the map left, or nothing
  } cases[] = {
      {"good.BAS", 0, "result code 0: success: GOOD.BHT and the map GOOD.BMP written\n", "GOOD.BMP"},
      {"bad.BAS", 9, "result code 9: the program has errors: see the map BAD.BMP\n", "BAD.BMP"},
      {"good.txt", 3, "result code 3: good.txt is not a .BAS name of at most 20 characters\n", nullptr},
      {"none.BAS", 3, "result code 3: the input none.BAS cannot be opened\n", nullptr},
      {"made.BAS", 3, "result code 3: MADE.BHT could not be created\n", nullptr},
  };
  // PROG is only the handheld name. The files and messages take their names from the input, in
  // upper case for the results and as typed where a message names the input.
  for (const auto& c : cases) {
    const auto run = run_program(bastok, {"compile", c.input, "PROG"}, folder.path());
    EXPECT_EQ(run.exit_code, c.result) << c.input;
    EXPECT_EQ(c.result == 0 ? run.out : run.err, c.message) << c.input;
    EXPECT_EQ(c.result == 0 ? run.err : run.out, "") << c.input;
    if (c.map) {
      EXPECT_TRUE(fs::exists(folder.path() / c.map)) << c.input;
    }
  }
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_NE(entry.path().extension(), ".%%B") << entry.path() << ": no map keeps its temporary name";

  // good.BAS is longer than a compiled program's header, so it gets past the length check and is
  // refused for its signature.
  const auto dump = run_program(bastok, {"dump", "good.BAS"}, folder.path());
  EXPECT_EQ(dump.exit_code, 1);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(dump.err, "bastok: good.BAS is not a compiled program file: it has no signature \"BP\"\n");
  EXPECT_EQ(run_program(bastok, {"dump", "GOOD.BHT"}, folder.path()).exit_code, 0);
}

}  // namespace
}  // namespace bastok
