/*
 * Ends the run when the terminal is known to be too small, and otherwise starts the keyboard
 * session. When no size can be obtained, the check is skipped and the session starts all the same.
 */
#include "converter/screen/screen_size_check.h"

#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/screen/terminal.h"
#include "platform/terminal_keys.h"

namespace orvel {

void require_screen_size(ConversionJob& job) {
  if (auto size = platform::terminal_size()) {
    if (size->rows < screen_rows || size->columns < screen_columns)
      fatal_exit(job, format_text("Error: the screen needs a terminal of at least %d columns by %d rows;"
                                  " this one has %d by %d\a\n",
                                  screen_columns, screen_rows, size->columns, size->rows));
  }
  platform::start_keyboard_session();
}

}  // namespace orvel
