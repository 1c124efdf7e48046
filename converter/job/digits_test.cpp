/*
 * Checks the classification at its edges, such as empty text, mixed case, signs and suffixes, and
 * then the values of both converters.
 */
#include "converter/job/digits.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(ClassifyDigits, DecimalHexadecimalOrRefused) {
  const struct {
    const char* text;
    DigitClass expected;
  } cases[] = {{"", DigitClass::decimal},       {"064", DigitClass::decimal},   {"0", DigitClass::decimal},
               {"ffFF", DigitClass::hexadecimal}, {"a", DigitClass::hexadecimal}, {"40h", DigitClass::refused},
               {"1G", DigitClass::refused},     {"-1", DigitClass::refused},    {" 1", DigitClass::refused}};
  // The text is printed on a mismatch to show which case failed.
  for (const auto& c : cases) EXPECT_EQ(classify_digits(c.text), c.expected) << c.text;
  // A leading zero does not switch to octal.
  EXPECT_EQ(decimal_value("064"), 64);
  EXPECT_EQ(hexadecimal_value("ffFF"), 0xFFFFu);
  // "10" classifies as decimal, yet may still be read as hexadecimal.
  EXPECT_EQ(hexadecimal_value("10"), 0x10u);
}

}  // namespace
}  // namespace orvel
