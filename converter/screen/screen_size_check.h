// converter/screen/screen_size_check.h - the screen needs a terminal of 80 x 25.
//
//   require_screen_size(job)   when standard output is a terminal smaller than 80
//                              columns by 25 rows, ends the run (exit 1) with a
//                              message, before anything is drawn; otherwise takes
//                              over the keyboard, so that keys typed while the
//                              screen is up are not echoed into it
#pragma once

#include "converter/job/conversion_job.h"

namespace orvel {

inline constexpr int screen_rows = 25, screen_columns = 80;

void require_screen_size(ConversionJob& job);

}  // namespace orvel
