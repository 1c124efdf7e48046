// converter/conversion/read_fully.h - a read that does not stop at a short piece.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/dos.h"

namespace orvel {

// Reads `count` bytes, or as many as there are before the end of the file;
// nullopt when a read fails.
std::optional<std::size_t> read_fully(platform::Handle input, void* buffer, std::size_t count);

}  // namespace orvel
