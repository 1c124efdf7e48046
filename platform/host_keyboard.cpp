// The host keyboard: on a terminal the key decoder turns terminal sequences into
// BIOS key codes; otherwise one byte of standard input is one key with scan code 0.
// End of input reads as Ctrl-C, so a run without a keyboard ends instead of hanging.
//
// The wait for a key happens here, where a break (a signal) wakes it, and not in the
// decoder, which only reads the rest of a key sequence once the key has begun. A
// Ctrl-C typed during the wait is a break and ends the run with "^C", exactly as the
// character 03h would in every key loop.
#include <unistd.h>

#include <cstdint>

#include "platform/bios.h"
#include "platform/bios_keys.h"
#include "platform/break_signal.h"
#include "platform/dos.h"
#include "platform/terminal_keys.h"

namespace platform {

std::uint16_t HostBios::read_key() {
  if (::isatty(STDIN_FILENO)) {
    start_keyboard_session();
    wait_readable(STDIN_FILENO);
    if (auto key = read_terminal_key()) return *key;
  }
  unsigned char byte = 0;
  auto got = dos().read(stdin_handle, &byte, 1);
  if (!got || *got == 0) return bios_key::ctrl_c;
  return byte;
}

}  // namespace platform
