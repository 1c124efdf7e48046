#include "platform/bios.h"

#include "platform/console.h"
#include "platform/dos.h"

namespace platform {
namespace {

Bios*& current() {
  static Bios* services = nullptr;
  return services;
}

}  // namespace

void HostBios::set_cursor(int row, int column) {
  dos().write(stdout_handle, cursor_move_sequence(row, column));
}

Bios& bios() {
  static HostBios host;
  Bios* services = current();
  return services ? *services : host;
}

Bios* set_bios(Bios* replacement) {
  Bios* previous = current();
  current() = replacement;
  return previous;
}

}  // namespace platform
