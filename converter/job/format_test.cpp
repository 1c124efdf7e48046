/*
 * Pins the formatter's output with a table of formats and expected texts, then checks line ends
 * and the writer path separately. Several rows fix behaviour that differs from printf, such as
 * cutting to the width and filling on the left after "-".
 */
#include "converter/job/format.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(Format, ConversionsWidthsFlagsAndCutting) {
  struct Case {
    std::string got;
    std::string_view expected;
  };
  // Some rows cover special uses. "%02x%04xh" prints 100000 as two halves, 01 and 86A0, because %x
  // keeps only 16 bits. The row with 0x1B sends a cursor step left, a blank and another step left,
  // which wipes one character on a terminal.
  const Case cases[] = {
      {format_text("%d|%d|%d", 0, -42, 32767), "0|-42|32767"},
      {format_text("%u|%u", 65535, -1), "65535|65535"},
      {format_text("%x|%x|%x", 0, 0xABCD, 0x12345), "|ABCD|2345"},
      {format_text("%04x|%04xh|%02x%04xh", 0, 0x1F, 0x01, 0x86A0), "0000|001Fh|0186A0h"},
      {format_text("%o|%o", 8, 0), "10|0"},
      {format_text("%c%c", 'A', 0x42), "AB"},
      {format_text("%s(%s)\t%c", "MAIN.BAS", "MAIN", 'B'), "MAIN.BAS(MAIN)\tB"},
      {format_text("%5d|%05d|%-5d", 42, 42, 42), "   42|00042|   42"},
      {format_text("%05d", -12), "00-12"},
      {format_text("%3s|%-3s", "ABCDEF", "ABCDEF"), "ABC|DEF"},
      {format_text("%8s|%-8s", "AB", "AB"), "      AB|      AB"},
      {format_text("%2d|%-2d", 12345, 12345), "12|45"},
      {format_text("%%|%z|%5q|100%"), "%|z|q|100"},
      {format_text("%d and %s", 7), "7 and "},
      {format_text("%s", std::string("x\ny")), "x\ny"},
      {format_text("a\nb\n"), "a\r\nb\r\n"},
      {format_text("Files: %d  ", 3), "Files: 3  "},
      {format_text("%d component file%s converted to %d output file%s.\n", 1, "", 2, "s"),
       "1 component file converted to 2 output files.\r\n"},
      {format_text("Space required in handheld: %04xh paragraphs.\n", 0), "Space required in handheld: 0000h paragraphs.\r\n"},
      {format_text("%c[%dD %c[%dD", 0x1B, 1, 0x1B, 1), "\x1b[1D \x1b[1D"},
      {format_text("%99999999999999999999999d", 5), std::string(max_field_width - 1, ' ') + "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, CarriageReturnsInTheFormatStayAsTheyAre) {
  // A "\r\n" in a format is a CR followed by a line feed, and the line feed becomes CR LF.
  EXPECT_EQ(format_text("a\"%s\"\r\nb", "N"), "a\"N\"\r\r\nb");
}

TEST(Format, PrintWritesOnceToTheWriter) {
  StringWriter writer;
  EXPECT_TRUE(print(writer, "%s=%d\n", "n", 5));
  // The second text follows directly on the first, since print adds no line end of its own.
  EXPECT_TRUE(print(writer, "end"));
  EXPECT_EQ(writer.text, "n=5\r\nend");
}

}  // namespace
}  // namespace orvel
