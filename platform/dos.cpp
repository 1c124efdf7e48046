#include "platform/dos.h"

#include "platform/host_dos.h"

namespace platform {
namespace {

Dos*& current() {
  static Dos* services = nullptr;
  return services;
}

}  // namespace

Dos& dos() {
  static HostDos host;
  Dos* services = current();
  return services ? *services : host;
}

Dos* set_dos(Dos* replacement) {
  Dos* previous = current();
  current() = replacement;
  return previous;
}

std::optional<std::uint32_t> file_length(std::string_view dos_name) {
  Dos& services = dos();
  auto handle = services.open(dos_name, Access::read);
  if (!handle) return std::nullopt;
  auto length = services.seek(*handle, 0, SeekFrom::end);
  services.close(*handle);
  return length;
}

}  // namespace platform
