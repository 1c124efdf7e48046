/*
 * Repeats DOS reads until the requested count is reached or the input ends, so a short piece is
 * not mistaken for the end.
 */
#include "converter/conversion/read_fully.h"

#include <cstdint>

namespace orvel {

std::optional<std::size_t> read_fully(platform::Handle input, void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    auto got = platform::dos().read(input, bytes + done, count - done);
    if (!got) return std::nullopt;
    // A zero-byte read marks the end; what arrived so far still counts.
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

}  // namespace orvel
