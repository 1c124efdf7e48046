/*
 * Turns a linear address into a name and offset by searching the directory's files first and then
 * two fixed system segments. The first range that holds the address wins, so a file lying inside a
 * system segment is named as the file.
 */
#include "platform/handheld/address_names.h"

#include "platform/handheld/memory_map.h"

#include <cstdio>

namespace kit::handheld {

namespace {

// Four digits are a minimum: offset 12345h prints as +12345, which still fits the buffer.
std::string plus(const std::string& name, uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "+%04X", offset);
  return name + text;
}

}  // namespace

std::string address_name(const HandheldSystem& os, uint32_t linear) { return address_name(os.directory(), linear); }

std::string address_name(const std::vector<DirectoryEntry>& files, uint32_t linear) {
  for (const DirectoryEntry& f : files) {
    const uint32_t start = uint32_t{f.segment} << 4;
    // The larger extent counts: 2 paragraphs with a size of 40 bytes cover 40, not 32.
    const uint32_t length = std::max<uint32_t>(uint32_t{f.paras} << 4, f.size);
    // The first test keeps the unsigned subtraction from wrapping for addresses below the start.
    if (linear >= start && linear - start < length) return plus(f.name, linear - start);
  }
  const struct {
    uint16_t segment;
    const char* name;
  } parts[] = {{layout::system_code, "SYSTEM"}, {layout::basic_runtime, "BASIC"}};
  for (const auto& p : parts) {
    const uint32_t start = uint32_t{p.segment} << 4;
    if (linear >= start && linear - start < 0x10000) return plus(p.name, linear - start);
  }
  return "";
}

std::string describe_address(const HandheldSystem& os, cpu::SegOff at) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", at.seg, at.off);
  const std::string name = address_name(os, at.linear());
  return name.empty() ? text : std::string(text) + " (" + name + ")";
}

}  // namespace kit::handheld
