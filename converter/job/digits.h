// converter/job/digits.h - the digit classification of numeric fields, shared by
// the dialogue's answers and the command file's size fields.
//
//   classify_digits(text)       decimal (only 0-9, also the empty text), hexadecimal
//                               (digits and a-f/A-F, at least one letter) or refused
//   decimal_value(text)         a decimal field's value (the text classified decimal)
//   hexadecimal_value(text)     a hexadecimal field's value (classified not refused)
#pragma once

#include <string_view>

namespace orvel {

enum class DigitClass { decimal, hexadecimal, refused };

DigitClass classify_digits(std::string_view text);
long decimal_value(std::string_view text);
unsigned long hexadecimal_value(std::string_view text);

}  // namespace orvel
