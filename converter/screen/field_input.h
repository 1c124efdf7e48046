// converter/screen/field_input.h - the one line editor of the dialogue and the digit
// classification of its numeric fields.
//
//   read_field(job, size)       collects up to size - 1 printable characters at the
//                               cursor; Backspace/DEL and Ctrl-U delete at the end;
//                               Enter or Tab ends the field. F1 and Ctrl-C quit.
//   classify_digits(text)       decimal (only 0-9, also the empty text), hexadecimal
//                               (digits and a-f/A-F, at least one letter) or refused
//   decimal_value(text)         a decimal field's value (the text classified decimal)
//   hexadecimal_value(text)     a hexadecimal field's value (classified not refused)
//
// The field always starts empty: the caller shows the current value elsewhere, so
// an empty answer means "keep it" wherever the caller allows that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/core/conversion_job.h"

namespace orvel {

enum class DigitClass { decimal, hexadecimal, refused };

std::string read_field(ConversionJob& job, int size);
DigitClass classify_digits(std::string_view text);
long decimal_value(std::string_view text);
unsigned long hexadecimal_value(std::string_view text);

// Ends the run for a quit key (F1, or Ctrl-C with "^C"); returns for every other key.
void quit_on_quit_key(ConversionJob& job, std::uint16_t key);

}  // namespace orvel
