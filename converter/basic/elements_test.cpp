// Element translation: strings, functions, array checks, unresolved references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/basic/compile_test_support.h"

namespace orvel::basic::test_support {
namespace {

using ::testing::ElementsAre;

// The compiled text of one string constant.
std::string compiled_string(const char* text) {
  // The prefix stands for five bytes at three characters each: length, line number 10 as 0A 00,
  // statement byte and the string element's 04. Skipping those 15 characters leaves the string's
  // bytes, its ending 0 and the line's ending 0, so "&41" gives "41 00 00".
  Outcome out = compile_listing(std::string("10 key:3C str:\"") + text + "\"\n");
  EXPECT_EQ(out.code, CompileResult::success) << out.map;
  auto lines = out.lines();
  if (lines.size() != 1) return "no line";
  return lines[0].substr(std::string("LL 0A 00 39 04 ").size());
}

TEST(Elements, StringEscapes) {
  struct Case {
    const char* text;
    const char* compiled;
  } cases[] = {
      {"&41", "41 00 00"},           // ampersand and two hex digits: that byte
      {"&7e&7E", "7E 7E 00 00"},     // either case of digits
      {"A&&B", "41 26 42 00 00"},    // two ampersands: one
      {"A\"\"B", "41 22 42 00 00"},  // a doubled quote: one
      {"&G1", "FF 00 00"},           // not hexadecimal: 0xFF, no message
      {"&4", "FF 00 00"},            // the escape ends with the text
      {"\xC4\x80", "C4 80 00 00"},   // other bytes as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(compiled_string(c.text), c.compiled);
  }
}

// The first string holds two NULs and still brings one message; the second string brings its own,
// hence a total of 2.
TEST(Elements, NulInAStringIsReportedOncePerString) {
  Outcome out = compile_listing("10 key:3C str:\"&00X&00\" , str:\"&00\"\n");
  EXPECT_EQ(out.code, CompileResult::program_errors);
  EXPECT_THAT(out.map_lines(), ElementsAre("The following errors were detected:", "",
                                           "    Line 10: \"&00\" is not allowed as part of a string constant",
                                           "    Line 10: \"&00\" is not allowed as part of a string constant",
                                           "", "Total number of errors: 2"));
}

// The compiled codes keep the order of the input. The length byte 0B counts 11 bytes: itself, two
// for the number, the statement byte, six functions and the ending 0.
TEST(Elements, FunctionsAreRenumberedAndIllegalOnesReported) {
  Outcome out = compile_listing("10 key:30 fn:00 fn:0F fn:2F fn:04 fn:1F fn:1A\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_THAT(out.lines(), ElementsAre("0B 0A 00 30 80 84 97 98 A3 A9 00"));
  for (const char* number : {"24", "26", "27", "2C", "2D", "2E", "30", "FF"}) {
    SCOPED_TRACE(number);
    Outcome bad = compile_listing(std::string("10 key:30 fn:") + number + "\n");
    EXPECT_THAT(bad.errors(), ElementsAre("    Line 10: illegal function"));
  }
}

// Only the use with a subscript needs a declaration: plain A passes without one. Either a DIM (key
// 39) or a PARAM (key 4C) on an earlier line is enough.
TEST(Elements, SubscriptedVariablesMustBeDeclared) {
  const char* variables = "variables\nA 00\nP 00\n";
  Outcome undeclared = compile_listing(std::string("10 key:30 var:A ( int:1 ) = int:0\n") + variables);
  EXPECT_NE(undeclared.map.find("    Line 10: array has not been dimensioned\r\n"), std::string::npos)
      << undeclared.map;
  EXPECT_EQ(compile_listing(std::string("10 key:30 var:A = int:0\n") + variables).code,
            CompileResult::success);
  EXPECT_EQ(compile_listing(std::string("10 key:39 var:A ( int:5 )\n20 key:30 var:A ( int:1 ) = int:0\n") +
                            variables)
                .code,
            CompileResult::success);
  EXPECT_EQ(
      compile_listing(std::string("10 key:4C var:P\n20 key:30 var:P ( int:1 ) = int:0\n") + variables).code,
      CompileResult::success);
}

// The annotated reference prints the text as typed, in brackets; the other prints a plain number.
TEST(Elements, UnresolvedReferencesAreReported) {
  Outcome out = compile_listing("10 key:30 unres:120\n20 key:30 undef:500\n");
  EXPECT_THAT(out.map_lines(),
              ElementsAre("The following errors were detected:", "",
                          "    Line 10: unresolved reference to line [120]",
                          "    Line 20: unresolved reference to line 500", "", "Total number of errors: 2"));
}

// The list must hold exactly one message, so the integer after the bad element may not add a
// second.
TEST(Elements, ElementCodesWithoutMeaningAreFatalErrors) {
  for (const char* raw : {"0D4142", "0F", "11", "17"}) {
    SCOPED_TRACE(raw);
    Outcome out = compile_listing(std::string("10 key:30 raw:") + raw + "00 int:1\n");
    EXPECT_THAT(out.errors(), ElementsAre("    Line 10: ORVEL fatal error"));
  }
}

// As a signed 16-bit value 40000 is -25536, and begin_error_line names a line only when the
// current one is 0 or more. The four blanks are three from the prefix and one from the message.
TEST(Elements, LineNumbersAbove32767PrintWithoutALine) {
  Outcome out = compile_listing("40000 key:50\n");
  EXPECT_THAT(out.errors(), ElementsAre("    illegal statement"));
}

}  // namespace
}  // namespace orvel::basic::test_support
