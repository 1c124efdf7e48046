#pragma once
// Assembles 8088 source text with NASM for tests that need real machine code.

#include <cstdint>
#include <string>
#include <vector>

namespace kit::cpu {

// Assembles `source` (NASM syntax, flat binary, `cpu 8086` and `bits 16` in
// force) and returns the bytes.  mz_header.inc can be included, so a test can
// build a complete development-system EXE.  Throws std::runtime_error with
// NASM's messages when the source does not assemble.
std::vector<uint8_t> assemble(const std::string& source);

}  // namespace kit::cpu
