// The host keyboard: on a terminal the key decoder turns terminal sequences into
// BIOS key codes (a break that comes in while a key is awaited is served at once);
// otherwise one byte of standard input is one key with scan code 0. End of input
// reads as Ctrl-C, so a run without a keyboard ends instead of hanging.
#include <unistd.h>

#include <cstdint>

#include "platform/bios.h"
#include "platform/bios_keys.h"
#include "platform/dos.h"
#include "platform/terminal_keys.h"

namespace platform {

std::uint16_t HostBios::read_key() {
  if (::isatty(STDIN_FILENO))
    if (auto key = read_terminal_key()) return *key;
  unsigned char byte = 0;
  auto got = dos().read(stdin_handle, &byte, 1);
  if (!got || *got == 0) return bios_key::ctrl_c;
  return byte;
}

}  // namespace platform
