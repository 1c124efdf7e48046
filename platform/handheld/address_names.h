#pragma once
// Where an address lies on the simulated handheld, as a developer reads it:
// inside a file of the handheld directory as FILE+offset ("HNBC+008D", the
// offset from the file's first paragraph, as in the assembler's listing), in
// the system's own code as SYSTEM+offset, in the BASIC run time's stand-in as
// BASIC+offset.

#include "platform/cpu/cpu.h"
#include "platform/handheld/handheld_system.h"

#include <string>
#include <vector>

namespace kit::handheld {

// "HNBC+008D", or "" for an address in no file and no system part.
std::string address_name(const HandheldSystem& os, uint32_t linear);
// The same among `files` (os.directory() taken once, for many addresses).
std::string address_name(const std::vector<DirectoryEntry>& files, uint32_t linear);
// "11B5:008D (HNBC+008D)", or "11B5:008D" alone.
std::string describe_address(const HandheldSystem& os, cpu::SegOff at);

}  // namespace kit::handheld
