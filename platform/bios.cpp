/*
 * Sends cursor moves to standard output through dos(), and lets set_bios swap the service that
 * bios() returns, with a static HostBios behind it.
 */
#include "platform/bios.h"

#include "platform/console.h"
#include "platform/dos.h"

namespace platform {

void HostBios::set_cursor(int row, int column) {
  const CursorMove move = cursor_move_sequence(row, column);
  dos().write(stdout_handle, move.text, move.size);
}

Bios& bios() {
  static HostBios host;
  return ServiceSlot<Bios>::get(host);
}

Bios* set_bios(Bios* replacement) { return ServiceSlot<Bios>::replace(replacement); }

}  // namespace platform
