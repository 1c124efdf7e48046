// converter/screen/field_input.h - the one line editor of the dialogue. Its numeric
// answers are classified by converter/job/digits.h.
//
//   read_field(job, size)       collects up to size - 1 printable characters at the
//                               cursor; Backspace/DEL and Ctrl-U delete at the end;
//                               Enter or Tab ends the field. F1 and Ctrl-C quit.
//
// The field always starts empty: the caller shows the current value elsewhere, so
// an empty answer means "keep it" wherever the caller allows that.
#pragma once

#include <cstdint>
#include <string>

#include "converter/job/conversion_job.h"

namespace orvel {

std::string read_field(ConversionJob& job, int size);

// Ends the run for a quit key (F1, or Ctrl-C with "^C"); returns for every other key.
void quit_on_quit_key(ConversionJob& job, std::uint16_t key);

}  // namespace orvel
