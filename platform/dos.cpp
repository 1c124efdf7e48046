#include "platform/dos.h"

#include "platform/host_dos.h"

namespace platform {

Dos& dos() {
  static HostDos host;
  return ServiceSlot<Dos>::get(host);
}

Dos* set_dos(Dos* replacement) { return ServiceSlot<Dos>::replace(replacement); }

std::optional<std::uint32_t> file_length(std::string_view dos_name) {
  Dos& services = dos();
  auto handle = services.open(dos_name, Access::read);
  if (!handle) return std::nullopt;
  auto length = services.seek(*handle, 0, SeekFrom::end);
  services.close(*handle);
  return length;
}

}  // namespace platform
