// Files that the producing tool does not write: every scan stays inside its record,
// and the outcome is a compiled program that agrees with itself or an error list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/basic/compile_test_support.h"

namespace orvel::basic::test_support {
namespace {

struct MalformedCase {
  const char* what;
  const char* records;  // line records, hex, before the line area's ending 0
  CompileResult code;
  const char* map_has;  // a line the map must hold, or ""
};

TEST(MalformedInput, EndsCleanly) {
  const MalformedCase cases[] = {
      {"string without its 0 and record without its end", "07 0A 00 3C 04 41 42", CompileResult::success, ""},
      {"record of one byte", "01", CompileResult::success, ""},  // the following line carries code
      {"record of two bytes", "02 0A", CompileResult::success, ""},
      {"DIM list cut by the record's end", "09 0A 00 39 05 00 00 18 02", CompileResult::program_errors,
       "    Line 10: syntax error found in DIM statement"},
      {"channel without a comma", "08 0A 00 3C 28 02 01 00", CompileResult::success, ""},
      {"data without its next-data reference", "08 0A 00 44 0C 31 00 00", CompileResult::success, ""},
      {"data without its text", "07 0A 00 44 02 01 00", CompileResult::program_errors,
       "    Line 10: ORVEL fatal error"},
      {"reference into the middle of a line", "08 0A 00 30 09 00 00 00", CompileResult::program_errors,
       "    Line 10: ORVEL fatal error"},
      {"variable id that names no variable", "08 0A 00 30 05 03 00 00", CompileResult::program_errors,
       "    Line 10: ORVEL fatal error"},
      {"only a layout byte", "05 0A 00 80 00", CompileResult::success, ""},
      {"annotation cut by the record's end", "07 0A 00 30 0B 41 42", CompileResult::success, ""},
      {"%CALL name cut by the record's end", "08 0A 00 4F 08 53 59 53", CompileResult::success, ""},
      {"OPTION BASE at the record's end", "05 0A 00 3F 00", CompileResult::program_errors,
       "    Line 10: only OPTION BASE 0 is allowed"},
      {"DEF FN at the record's end", "05 0A 00 3B 00", CompileResult::success, ""},
      {"DEF FN without a parameter or equals sign", "09 0A 00 3B 07 00 00 02 01",
       CompileResult::program_errors, "    Line 10: ORVEL fatal error"},
      {"PARAM list cut by the record's end", "07 0A 00 4C 05 00 18", CompileResult::program_errors,
       "    Line 10: ORVEL fatal error"},
      {"3-byte element cut by the record's end", "05 0A 00 30 02", CompileResult::success, ""},
      {"bad element without a 0", "06 0A 00 30 0D 41", CompileResult::program_errors,
       "    Line 10: ORVEL fatal error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = compile_bytes(build_with_records("20 key:30\nvariables\nA 00\n", c.records));
    EXPECT_EQ(out.code, c.code) << out.map;
    if (*c.map_has) {
      EXPECT_THAT(out.map_lines(), ::testing::Contains(c.map_has)) << out.map;
    }
    // A failed compilation must leave no program behind, and a successful one must leave one.
    EXPECT_EQ(out.has_program, out.code == CompileResult::success);
    if (out.has_program) {
      // The header's first word is the sum of header, code and descriptor table sizes, worked out
      // apart from the writing of the code. Comparing it with the bytes present shows that the
      // announced and the written lengths agree.
      EXPECT_EQ(out.word(0), out.program.size());
    }
  }
}

TEST(MalformedInput, VariableNameLongerThanARecordIsReported) {
  // A work record keeps its size in one byte, so 255 is the most it can tell and 300 characters
  // cannot fit. No statement uses this name; the variable table alone brings the error.
  std::string name(300, 'N');
  Outcome out = compile_listing("10 key:30 var:A\nvariables\nA 00\n" + name + " 00\n");
  EXPECT_EQ(out.code, CompileResult::program_errors);
  // The message names no line because the variable table belongs to none.
  EXPECT_THAT(out.map_lines(), ::testing::Contains("    ORVEL fatal error"));
}

}  // namespace
}  // namespace orvel::basic::test_support
