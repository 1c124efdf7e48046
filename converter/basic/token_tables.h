// converter/basic/token_tables.h - input keyword tokens and function numbers to the
// codes of the compiled program.
#pragma once

#include <cstdint>
#include <optional>

namespace orvel::basic {

// Compiled statement token for an input keyword token; nothing for an illegal one.
std::optional<std::uint8_t> compiled_statement_token(std::uint8_t token);
// Compiled function code (0x80-0xA9) for an input function number; nothing for an
// illegal one.
std::optional<std::uint8_t> compiled_function_code(std::uint8_t number);

}  // namespace orvel::basic
