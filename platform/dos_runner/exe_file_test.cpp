#include "platform/dos_runner/exe_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kit::dos {
namespace {

void put16(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
  file[offset] = static_cast<uint8_t>(value);
  file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A well-formed file: 32-byte header (2 paragraphs), one relocation entry at
// 1Ch, and a 100-byte image holding the bytes 0, 1, 2, ...
std::vector<uint8_t> small_exe() {
  std::vector<uint8_t> file(32 + 100);
  for (size_t i = 0; i < 100; ++i) file[32 + i] = static_cast<uint8_t>(i);
  put16(file, 0, exe_signature);
  put16(file, 2, 132);  // bytes in the only page
  put16(file, 4, 1);
  put16(file, 6, 1);    // relocations
  put16(file, 8, 2);    // header paragraphs
  put16(file, 0x14, 0x0010);
  put16(file, 0x18, 0x1C);
  put16(file, 0x1C, 0x0040);  // relocation at 0002:0040 ...
  put16(file, 0x1E, 0x0002);  // ... which is image offset 60h
  return file;
}

TEST(ExeFile, ReadsHeaderImageAndRelocations) {
  std::vector<uint8_t> file = small_exe();
  file.resize(file.size() + 7, 0xEE);  // bytes after the load module are no part of it
  const ExeFile exe = read_exe(file);
  EXPECT_EQ(exe.header.initial_ip, 0x10);
  ASSERT_EQ(exe.image.size(), 100u);
  EXPECT_EQ(exe.image.front(), 0);
  EXPECT_EQ(exe.image.back(), 99);
  ASSERT_EQ(exe.relocations.size(), 1u);
  EXPECT_EQ(exe.relocations[0].seg, 2);
  EXPECT_EQ(exe.relocations[0].off, 0x40);

  // A last page count of 0 means the last page is full.
  std::vector<uint8_t> full(512 + 512);
  put16(full, 0, exe_signature);
  put16(full, 4, 2);
  put16(full, 8, 0x20);
  EXPECT_EQ(read_exe(full).image.size(), 512u);
  // A file of exactly its header has an empty image.
  full.resize(512);
  put16(full, 4, 1);
  EXPECT_TRUE(read_exe(full).image.empty());
}

TEST(ExeFile, RefusesFilesDosCouldNotLoad) {
  struct Case {
    const char* fault;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"too short", [](auto& f) { f.resize(27); }},
      {"no MZ signature", [](auto& f) { put16(f, 0, 0x4D5A); }},
      {"page counts", [](auto& f) { put16(f, 4, 0); }},
      {"page counts", [](auto& f) { put16(f, 2, 512); }},
      {"but the file has only 131", [](auto& f) { f.pop_back(); }},
      {"header size", [](auto& f) { put16(f, 8, 1); }},
      {"header size", [](auto& f) { put16(f, 8, 9); }},
      {"relocation table", [](auto& f) { put16(f, 0x18, 0x1E); }},
      {"relocation table", [](auto& f) { put16(f, 6, 2); }},
      {"relocation 0 points outside", [](auto& f) { put16(f, 0x1C, 0x0063); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = small_exe();
    c.spoil(file);
    EXPECT_THAT([&] { read_exe(file); }, testing::ThrowsMessage<BadExe>(testing::HasSubstr(c.fault))) << c.fault;
  }
}

}  // namespace
}  // namespace kit::dos
