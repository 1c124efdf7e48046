/*
 * Gives out the DOS services in use and measures files through them.
 */
#include "platform/dos.h"

#include "platform/host_dos.h"

namespace platform {

Dos& dos() {
  static HostDos host;
  return ServiceSlot<Dos>::get(host);
}

Dos* set_dos(Dos* replacement) { return ServiceSlot<Dos>::replace(replacement); }

std::optional<std::uint32_t> Dos::length_of(std::string_view dos_name) {
  auto handle = open(dos_name, Access::read);
  if (!handle) return std::nullopt;
  auto length = seek(*handle, 0, SeekFrom::end);
  // The handle is closed even when the seek failed; length is then nullopt.
  close(*handle);
  return length;
}

std::optional<std::uint32_t> file_length(std::string_view dos_name) { return dos().length_of(dos_name); }

}  // namespace platform
