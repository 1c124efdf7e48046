/*
 * Moves the host cursor by writing an escape sequence to standard output, and hands out the
 * replaceable process-wide BIOS services.
 */
#include "platform/bios.h"

#include "platform/console.h"
#include "platform/dos.h"

namespace platform {

void HostBios::set_cursor(int row, int column) {
  dos().write(stdout_handle, cursor_move_sequence(row, column));
}

Bios& bios() {
  static HostBios host;
  return ServiceSlot<Bios>::get(host);
}

Bios* set_bios(Bios* replacement) { return ServiceSlot<Bios>::replace(replacement); }

}  // namespace platform
