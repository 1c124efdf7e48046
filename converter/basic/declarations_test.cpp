// Declarations and the variable pass: their messages, the descriptors and the
// variable lines of the map file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/basic/compile_test_support.h"

namespace orvel::basic::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The three layout bytes matter: collect_option_base looks for the constant exactly four bytes
// after the start of the statement.
constexpr const char* option_base_0 = "key:3F lay:80 lay:80 lay:80 int:0";

// The map's variable lines (after the line of hyphens).
std::vector<std::string> variable_lines(const Outcome& out) {
  auto lines = out.map_lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == std::string(60, '-')) return {lines.begin() + static_cast<long>(i) + 1, lines.end()};
  // Without a line of exactly 60 hyphens, as in an error list, the result is empty and the
  // caller's comparison fails.
  return {};
}

// An array takes its elements plus a header of one byte and two more per dimension. With base 1, A
// needs 10 * 8 + 3 = 83 = 0x53 bytes, so B starts at 0005:3. With base 0 each dimension has one
// element more, so B grows from 2 * 3 to 3 * 4 elements.
TEST(Declarations, ArrayElementCountsFollowTheOptionBase) {
  const char* variables = "variables\nA 00\nB 00\n";
  Outcome base1 =
      compile_listing(std::string("10 key:39 var:A ( int:10 ) , var:B ( int:2 , int:3 )\n") + variables);
  ASSERT_EQ(base1.code, CompileResult::success) << base1.map;
  EXPECT_THAT(variable_lines(base1),
              ElementsAre("     10      8    0000:0    A", "      6      8    0005:3    B"));
  Outcome base0 = compile_listing(std::string("5 ") + option_base_0 +
                                  "\n10 key:39 var:A ( int:10 ) , var:B ( int:2 , int:3 )\n" + variables);
  ASSERT_EQ(base0.code, CompileResult::success) << base0.map;
  // 11 * 8 + 3 = 91 bytes for A; then 12 * 8 + 5 for B.
  EXPECT_THAT(variable_lines(base0),
              ElementsAre("     11      8    0000:0    A", "     12      8    0005:B    B"));
  // The word at offset 10 of the compiled file carries the option base itself.
  EXPECT_EQ(base0.word(10), 0);
  EXPECT_EQ(base1.word(10), 1);
}

TEST(Declarations, ElementSizes) {
  Outcome out = compile_listing(
      "10 key:39 var:S$ int:20 , var:T$ int:1 ( int:200 , int:200 )\n"
      "20 key:3A var:I , var:J\n"
      "30 key:30 var:U$ = var:V\n"
      "variables\nS$ 04\nT$ 04\nI 00\nJ 00\nU$ 04\nV 00\nW 01\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_THAT(variable_lines(out),
              ElementsAre("             2    09C5:9    I", "             2    09C5:B    J",
                          "            20    0000:0    S$", "  40000      1    0001:4    T$",
                          "             8    09C5:D    U$", "             8    09C6:5    V",
                          "             5    09C6:D    W"));
  // The word at offset 6 locates the descriptors: seven of five bytes each, in input order and not
  // in the map's name order. Each holds a type, an element size, a paragraph number with its low
  // byte first, and an offset from 0 to 15. For I, 02 02 C5 09 09 means two bytes at 09C5:9.
  std::size_t table = out.word(6);
  EXPECT_EQ(hex_of(&out.program[table], 35),
            "04 14 00 00 00 0C 01 01 00 04 02 02 C5 09 09 02 02 C5 09 0B "
            "04 08 C5 09 0D 00 08 C6 09 05 01 05 C6 09 0D");
}

TEST(Declarations, VariableSpaceIsCountedInParagraphsAndBytes) {
  // 561 one-byte elements and a header of 3 bytes: 0x234 bytes.
  Outcome out = compile_listing("10 key:39 var:S$ int:1 ( int:561 )\nvariables\nS$ 04\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_THAT(out.map, HasSubstr("Variable Space Required .... 00234h\r\n"));
  // The header counts whole paragraphs of 16 bytes, rounded up: 0x234 bytes fill 0x23 paragraphs
  // and 4 bytes more, which makes 0x24.
  EXPECT_EQ(out.word(4), 0x24);
}

// The addresses reveal the input order: B comes first at 0000:0 although it is listed fourth. The
// two variables named A differ only in the bytes after their type and keep their input order. The
// name byte 0xC4 must sort as unsigned to come last; as a negative char it would come first.
TEST(Declarations, VariablesAreListedByNameThenInputOrder) {
  Outcome out =
      compile_listing("10 key:30\nvariables\nB 00\nA 00 01 00 00 00\nA 00 02 00 00 00\nAB 00\n\\xC4 00\n");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_THAT(variable_lines(out),
              ElementsAre("             8    0000:8    A", "             8    0001:0    A",
                          "             8    0001:8    AB", "             8    0000:0    B",
                          "             8    0002:0    \xC4"));
}

struct MessageCase {
  const char* what;
  std::string listing;
  std::vector<std::string> messages;
};

TEST(Declarations, ReportTheirErrors) {
  // Every case gets the same variables section, whether or not it uses all of the names.
  const std::string v = "variables\nA 00\nB 00\nS$ 04\nFNA 00\n";
  // Bounds are judged in two places, hence the two wordings: collect_dim rejects numeric text at
  // once ("32,768"), but stores integer bounds unchecked, so a 0 is reported later ("32767"), once
  // per bound. The product 40000 * 60000 = 2,400,000,000 exceeds a signed 32-bit int, so a size
  // check that wrapped around could miss it.
  const MessageCase cases[] = {
      {"DIM after an executable statement",
       "10 key:30\n20 key:39 var:A ( int:2 )\n" + v,
       {"    Line 20: only INTEGER, OPTION BASE, PARAM and REM allowed before DIM"}},
      {"DIM twice",
       "10 key:39 var:A ( int:2 )\n20 key:39 var:A ( int:3 )\n" + v,
       {"    Line 20: variable has already been dimensioned"}},
      {"string lengths 0 and 256",
       "10 key:39 var:S$ int:0 , var:A int:256\n" + v,
       {"    Line 10: string length must be 1-255", "    Line 10: string length must be 1-255"}},
      {"numeric text bound",
       "10 key:39 var:A ( num:1.5 )\n" + v,
       {"    Line 10: array subscript must be 1-32,768"}},
      {"numeric text bound, base 0",
       "5 " + std::string(option_base_0) + "\n10 key:39 var:A ( num:1E6 )\n" + v,
       {"    Line 10: array subscript must be 0-32,768"}},
      {"bound of 0 with base 1",
       "10 key:39 var:A ( int:0 , int:0 )\n" + v,
       {"    Line 10: array subscript must be 1-32767", "    Line 10: array subscript must be 1-32767"}},
      {"array over 65,535 bytes",
       "10 key:39 var:A ( int:300 , int:300 )\n" + v,
       {"    Line 10: maximum array size is 65,535 bytes"}},
      {"bounds whose product passes the range of an int",
       "10 key:39 var:A ( int:40000 , int:60000 )\n" + v,
       {"    Line 10: maximum array size is 65,535 bytes"}},
      {"INTEGER twice",
       "10 key:3A var:A , var:A\n" + v,
       {"    Line 10: variable has already been defined by INTEGER statement"}},
      {"INTEGER on a string",
       "10 key:3A var:S$\n" + v,
       {"    Line 10: string variable not allowed in INTEGER statement"}},
      {"INTEGER on a parameter",
       "10 key:4C var:A\n20 key:3A var:A\n" + v,
       {"    Line 20: variable has already been defined by PARAM statement"}},
      {"DIM of a parameter",
       "10 key:4C var:B\n20 key:39 var:B ( int:4 )\n" + v,
       {"    Line 20: variable has already been defined by PARAM statement"}},
      {"OPTION BASE 0 twice",
       "5 " + std::string(option_base_0) + "\n6 " + option_base_0 + "\n" + v,
       {"    Line 6: OPTION BASE has already been defined"}},
      {"OPTION BASE 1",
       "5 key:3F lay:80 lay:80 lay:80 int:1\n10 key:30\n" + v,
       {"    Line 5: only OPTION BASE 0 is allowed"}},
      {"PARAM after code",
       "10 key:30\n20 key:4C var:A\n" + v,
       {"    Line 20: only REM allowed before PARAM"}},
      {"DEF FN twice",
       "10 key:3B fname:FNA = int:1\n20 key:3B fname:FNA = int:2\n" + v,
       {"    Line 20: function has already been defined by DEF FN statement"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = compile_listing(c.listing);
    EXPECT_EQ(out.code, CompileResult::program_errors);
    // Compares the complete list, so an additional follow-up message fails the case just as a
    // missing one does.
    EXPECT_EQ(out.errors(), c.messages) << out.map;
  }
}

// What counts for PARAM is whether any code has been output, not whether other lines came before
// it.
TEST(Declarations, ParamRules) {
  const std::string v = "variables\nA 00\nB 00\nC 00\n";
  // Lines of INTEGER, OPTION BASE and REM give no code, so PARAM may follow them.
  Outcome early = compile_listing("5 key:47\n6 key:3A var:C\n7 " + std::string(option_base_0) +
                                  "\n10 key:4C var:A ( ) , var:B\n20 key:30 var:A\n" + v);
  // A and B take 5 bytes each although their listed type is 00, which gives 8 bytes to an ordinary
  // variable; C, made an INTEGER, follows at 10 = 0xA with 2 bytes.
  ASSERT_EQ(early.code, CompileResult::success) << early.map;
  EXPECT_THAT(variable_lines(early),
              ElementsAre("             5    0000:0    A", "             5    0000:5    B",
                          "             2    0000:A    C"));
  Outcome in_main = compile_listing("10 key:4C var:A\n" + v, "MAIN");
  EXPECT_EQ(in_main.errors(),
            std::vector<std::string>{"    Line 10: PARAM statement is not allowed in program \"MAIN\""});
  // A name that differs from MAIN only in its last letter shows that the whole name is compared.
  EXPECT_EQ(compile_listing("10 key:4C var:A\n" + v, "MAIX").code, CompileResult::success);
}

TEST(Declarations, DimSyntaxErrorsSkipToTheNextStatement) {
  const std::string v = "variables\nA 00\nB 00\n";
  // Each listing breaks a different step of collect_dim: no variable, a comma before the first
  // bound, a comma after the last, two bounds without a comma, a stray parenthesis after the item,
  // and a list left open.
  const char* wrong[] = {
      "10 key:39 int:5 : key:30\n",
      "10 key:39 var:A ( , int:1 ) : key:30\n",
      "10 key:39 var:A ( int:1 , ) : key:30\n",
      "10 key:39 var:A ( int:1 int:2 ) : key:30\n",
      "10 key:39 var:A ( int:1 ) ( : key:30\n",
      "10 key:39 var:A ( int:1 : key:30\n",
  };
  for (const char* listing : wrong) {
    SCOPED_TRACE(listing);
    Outcome out = compile_listing(listing + v);
    // Exactly one message means that the input resumed at the separator and that the statement
    // behind it compiled without complaint.
    EXPECT_EQ(out.errors(), std::vector<std::string>{"    Line 10: syntax error found in DIM statement"})
        << out.map;
  }
  // The comma between items is optional, and layout may stand before it; A and A$ are separate
  // variables, so this is no double DIM.
  Outcome good = compile_listing("10 key:39 var:A ( int:1 ) var:B lay:80 , var:A$\n" + v + "A$ 04\n");
  EXPECT_EQ(good.code, CompileResult::success) << good.map;
  Outcome integer = compile_listing("10 key:3A int:5 : key:30\n" + v);
  EXPECT_EQ(integer.errors(),
            std::vector<std::string>{"    Line 10: syntax error found in INTEGER statement"});
}

TEST(Declarations, VariableSpaceBeyondOneMegabyteEndsTheCompilation) {
  std::string dim = "10 key:39", variables = "variables\n";
  // Seventeen is the smallest count that works: each array takes 62000 + 3 bytes, so 16 need
  // 992,048 and 17 need 1,054,051, past the 1,048,576 of a megabyte. Each array alone stays below
  // 65,535 bytes, so the array size message does not interfere.
  for (int i = 0; i < 17; ++i) {
    std::string name = "S" + std::to_string(i) + "$";
    dim += std::string(i ? " ," : "") + " var:" + name + " int:1 ( int:62000 )";
    variables += name + " 04\n";
  }
  dim += " : key:30 var:S0$ ( undef:7 )\n";  // an error of pass 1 comes first
  Outcome out = compile_listing(dim + variables);
  EXPECT_EQ(out.code, CompileResult::program_errors);
  // Uses map_lines instead of errors() so that the heading, the empty lines and the total are
  // checked too.
  EXPECT_THAT(
      out.map_lines(),
      ElementsAre("The following errors were detected:", "", "    Line 10: unresolved reference to line 7",
                  "    Line 10: available variable space exceeded", "", "Total number of errors: 2"));
}

}  // namespace
}  // namespace orvel::basic::test_support
