// The terminfo half of KeySequenceTable: kept apart because <term.h> defines
// a macro for every capability name.
#include "platform/key_decoder.h"

#include <unistd.h>
// Last: it defines macros such as `tab` and `lines` that clash with ordinary names.
#include <term.h>

namespace platform {

KeySequenceTable KeySequenceTable::for_current_terminal() {
  using namespace bios_key;
  KeySequenceTable table;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) == 0) {
    const struct {
      const char* capability;
      Code code;
    } keys[] = {{"kf1", f1},     {"kf2", f2},       {"kf3", f3},     {"kf4", f4},
                {"kf5", f5},     {"kf6", f6},       {"kf7", f7},     {"kf8", f8},
                {"kf9", f9},     {"kf10", f10},     {"kf11", f11},   {"kf12", f12},
                {"kcuu1", up},   {"kcud1", down},   {"kcub1", left}, {"kcuf1", right},
                {"kpp", page_up}, {"knp", page_down}, {"kdch1", del}, {"kich1", insert},
                {"khome", home}, {"kend", end},     {"kent", enter}};
    for (const auto& key : keys) {
      const char* sequence = tigetstr(key.capability);
      // Only escape sequences: a key sending a plain character is decoded as that character.
      if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1) && sequence[0] == '\x1b')
        table.add(sequence, key.code);
    }
  }
  for (const auto& [sequence, code] : xterm_class().codes_) table.add(sequence, code);
  return table;
}

}  // namespace platform
