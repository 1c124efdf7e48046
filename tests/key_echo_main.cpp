// Test helper: shows each key as its BIOS code, one per line, until q.
// Prints its process id first so that a test can signal it.
#include <unistd.h>

#include <cstdio>

#include "platform/terminal_keys.h"

int main() {
  std::printf("pid %d\r\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  platform::start_keyboard_session();
  for (;;) {
    auto key = platform::read_terminal_key();
    if (!key) {
      std::printf("no key\r\n");
      return 3;
    }
    std::printf("key %04X\r\n", *key);
    std::fflush(stdout);
    if (*key == 'q') return 0;
  }
}
