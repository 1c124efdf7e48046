// The statement level: compiled records, the line table, separators, data chains,
// %CALL, DEF FN and line references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/basic/compile_test_support.h"

namespace orvel::basic::test_support {
namespace {

using ::testing::ElementsAre;

struct LineCase {
  const char* what;
  const char* record;    // input line record, hex
  const char* compiled;  // expected compiled record, hex; "" for none
};

// Single lines given as raw records, each in a program of its own; variable 0 is A.
TEST(Statements, CompileSingleLinesToTheirRecords) {
  const LineCase cases[] = {
      {"string output", "09 0A 00 3C 04 41 42 00 00", "09 0A 00 39 04 41 42 00 00"},
      {"INTEGER after a separator vanishes with it", "0D 1E 00 3C 04 41 00 27 3A 05 00 00 00",
       "08 1E 00 39 04 41 00 00"},
      {"assignment, INTEGER, assignment keep one separator",
       "14 0A 00 30 05 00 00 1F 02 01 00 27 3A 05 00 00 27 30 00 00",
       "0E 0A 00 30 05 00 00 1F 02 01 00 27 30 00"},
      {"REM at the end leaves no separator", "0B 0A 00 30 05 00 00 27 47 41 00", "08 0A 00 30 05 00 00 00"},
      {"0x31 compiles like 0x30", "06 0A 00 31 30 00", "06 0A 00 30 30 00"},
      {"keyword in mid statement starts the next one", "07 0A 00 3C 04 00 48 00", ""},
      {"layout bytes and annotations leave no trace", "0E 0A 00 80 3C 0B 31 32 00 81 02 05 00 00",
       "08 0A 00 39 02 05 00 00"},
      {"a leading separator is removed", "09 0A 00 27 3C 02 07 00 00", "08 0A 00 39 02 07 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = compile_bytes(build_with_records("variables\nA 00\n", c.record));
    if (*c.compiled == '\0') continue;  // only checked not to fail below
    ASSERT_EQ(out.code, CompileResult::success) << out.map;
    EXPECT_THAT(out.lines(), ElementsAre(c.compiled));
  }
}

TEST(Statements, LineWithoutCodeLeavesNoRecordAndReferencesLandOnTheNextLine) {
  Outcome out = compile_listing(
      "10 key:3C str:\"X\"\n"
      "20 key:47 lay:80\n"  // 06 14 00 47 80 00: compiles to nothing
      "25 key:3A var:A : key:3F lay:80 lay:80 lay:80 int:0\n"
      "30 key:30 ref:20 ref:30 ref:10 ref:40\n"
      "40 key:30\n"
      "variables\nA 00\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  // Line 30 starts at 8 in the code; its operands end at 8+7, 8+10, 8+13, 8+16.
  // Lines 20 and 25 give no record, so a reference to 20 lands on 30 itself.
  EXPECT_THAT(out.lines(),
              ElementsAre("08 0A 00 39 04 58 00 00", "11 1E 00 30 09 F9 FF 09 F6 FF 09 EB FF 09 01 00 00",
                          "05 28 00 30 00"));
}

TEST(Statements, IllegalStatementTokensAreReported) {
  const char* tokens[] = {"3E", "41", "4D", "4E", "6F", "7F", "50"};
  for (const char* t : tokens) {
    SCOPED_TRACE(t);
    Outcome out = compile_listing(std::string("10 key:") + t + "\n");
    EXPECT_EQ(out.code, CompileResult::program_errors);
    EXPECT_NE(out.map.find("    Line 10: illegal statement\r\n"), std::string::npos) << out.map;
    EXPECT_FALSE(out.has_program);
  }
  // The second of two separators stands where a statement token belongs.
  Outcome twice = compile_listing("10 key:30 : : key:30\n");
  EXPECT_NE(twice.map.find("    Line 10: illegal statement\r\n"), std::string::npos) << twice.map;
}

TEST(Statements, DataStatementsAreChainedFromTheHeader) {
  Outcome out = compile_listing(
      "10 key:44 data:\"1,2\" dataref:20\n"
      "20 key:44 lay:80 data:\"3\" dataref:30\n"
      "25 key:47\n"
      "30 key:44 data:\"4\" dataref:30\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  // Texts at 16+5, 16+13+5 and 16+24+5; each 0x0A operand points at the next text.
  EXPECT_EQ(out.word(8), 21);
  EXPECT_THAT(out.lines(),
              ElementsAre("0D 0A 00 46 0C 31 2C 32 00 0A 22 00 00", "0B 14 00 46 0C 33 00 0A 2D 00 00",
                          "0B 1E 00 46 0C 34 00 0A 00 00 00"));
}

// A file with its lines out of order still has every line found by its number.
TEST(Statements, CallFindsItsLineAlsoInAFileOutOfOrder) {
  const char* call = "10 key:4F text:\"SYSW\" ( int:0 , lay:80 int:20 )\n";
  for (const char* rest : {"20 key:30\n500 key:30\n", "500 key:30\n20 key:30\n"}) {
    Outcome out = compile_listing(std::string(call) + rest);
    EXPECT_EQ(out.code, CompileResult::success) << rest << out.map;
  }
}

TEST(Statements, ProgramWithoutDataHasNoDataChain) {
  Outcome out = compile_listing("10 key:30\n");
  ASSERT_EQ(out.code, CompileResult::success);
  EXPECT_EQ(out.word(8), 0);
}

TEST(Statements, CallOfASystemRoutineNamesALine) {
  const char* call = "10 key:4F text:\"SYSW\" ( int:0 , lay:80 int:500 )\n";
  Outcome missing = compile_listing(call);
  EXPECT_EQ(missing.code, CompileResult::program_errors);
  EXPECT_THAT(missing.map_lines(),
              ElementsAre("The following errors were detected:", "",
                          "    Line 10: unresolved reference to line 500", "", "Total number of errors: 1"));

  Outcome present = compile_listing(std::string(call) + "20 key:30\n500 key:30\n");
  ASSERT_EQ(present.code, CompileResult::success) << present.map;
  // Line 500 follows line 10 (20 bytes) and line 20 (5 bytes): address 16 + 25.
  EXPECT_THAT(present.lines(), ElementsAre("14 0A 00 43 08 53 59 53 57 00 18 02 00 00 25 02 29 00 19 00",
                                           "05 14 00 30 00", "05 F4 01 30 00"));
}

TEST(Statements, CallsThatAreNotCheckedAndCallSyntaxErrors) {
  EXPECT_EQ(compile_listing("10 key:4F text:\"SYSW\" ( int:3 )\n").code, CompileResult::success);
  EXPECT_EQ(compile_listing("10 key:4F text:\"ABCD\" ( int:0 , int:500 )\n").code, CompileResult::success);
  EXPECT_EQ(compile_listing("10 key:4F text:\"SYLB\" ( int:0 , int:10 )\n").code, CompileResult::success);
  const char* wrong[] = {
      "10 key:4F text:\"SYSW\" int:0\n",
      "10 key:4F text:\"SYSW\" ( int:3 , int:4 )\n",
      "10 key:4F text:\"SYLB\" ( int:0 )\n",
      "10 key:4F text:\"SYLB\" ( int:0 , int:10 , int:4 )\n",
  };
  for (const char* listing : wrong) {
    SCOPED_TRACE(listing);
    Outcome out = compile_listing(listing);
    EXPECT_NE(out.map.find("    Line 10: syntax error found in %CALL statement\r\n"), std::string::npos)
        << out.map;
  }
}

TEST(Statements, DefFnIsEmittedWithoutItsName) {
  Outcome out = compile_listing(
      "10 key:3B fname:FNA ( par:X , par:Y ) = par:X\n"
      "20 key:3B fname:FNB = int:1\n"
      "30 key:30 var:V = fn:1A\n"
      "variables\nFNA 00\nX 00\nY 00\nFNB 00\nV 00\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  // Descriptor offsets: FNA 0, X 5, Y 10, FNB 15, V 20.
  EXPECT_THAT(out.lines(), ElementsAre("11 0A 00 44 06 05 00 25 06 0A 00 19 1F 06 05 00 00",
                                       "09 14 00 44 1F 02 01 00 00", "0A 1E 00 30 05 14 00 1F A9 00"));
  // The functions' descriptors hold their entry addresses: the first parameter of
  // line 10 at 16+4, the equals sign of line 20 at 16+17+4.
  std::size_t table = out.word(6);
  EXPECT_EQ(hex_of(&out.program[table], 5), "00 00 14 00 00");
  EXPECT_EQ(hex_of(&out.program[table + 15], 5), "00 00 25 00 00");
}

TEST(Statements, ChannelOutputMayNotUseUsing) {
  EXPECT_EQ(compile_listing("10 key:3C op:28 int:1 , str:\"A\"\n").code, CompileResult::success);
  EXPECT_EQ(compile_listing("10 key:3C key:7B str:\"#\"\n").code, CompileResult::success);
  Outcome out = compile_listing("10 key:3C op:28 int:1 , key:7B str:\"#\"\n");
  EXPECT_NE(out.map.find("    Line 10: illegal statement\r\n"), std::string::npos) << out.map;
}

TEST(Statements, ConditionalRunsToItsEndKeyword) {
  Outcome out = compile_listing(
      "10 key:37 var:A = int:1 key:7A key:30 var:A = int:2\n"
      "20 key:37 var:A = int:1 key:32 var:A\n"
      "30 key:37 var:A\n"  // no end keyword: ends with the line
      "variables\nA 00\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_THAT(out.lines(),
              ElementsAre("14 0A 00 36 05 00 00 1F 02 01 00 30 05 00 00 1F 02 02 00 00",
                          "10 14 00 36 05 00 00 1F 02 01 00 31 05 00 00 00", "08 1E 00 36 05 00 00 00"));
}

}  // namespace
}  // namespace orvel::basic::test_support
