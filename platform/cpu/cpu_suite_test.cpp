#include "platform/cpu/cpu_suite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace kit::cpu::suite {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
  const char* dir = std::getenv("KIT_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(".");
}

void expect_folder_passes(const fs::path& folder) {
  const std::vector<FileResult> results = run_folder(folder);
  EXPECT_FALSE(results.empty());
  // The table goes into the test's output, where a failure is read.
  EXPECT_TRUE(print_report(results, std::cout)) << "a documented or undocumented form differs: see the table";
}

// 50 tests of every opcode and opcode extension, carried with the sources.
TEST(CpuSuite, TheCarriedTestsPass) { expect_folder_passes(source_dir() / "platform/cpu/suite_8086/v1"); }

// The first 500 of each, where the developers' shared folder is there.
TEST(CpuSuite, TheSharedTestsPass) {
  const fs::path shared = source_dir() / "../shared/cpu-tests/8086/v1";
  if (!fs::exists(shared / "metadata.json")) GTEST_SKIP() << shared << " is not there";
  expect_folder_passes(shared);
}

// The runner itself: it sees a wrong register, a wrong byte and a store the
// real CPU did not make.  The instruction: mov [bx], al (88 07) at 1000:0000.
TEST(CpuSuite, TheRunnerSeesEveryKindOfDifference) {
  InstructionTest t;
  t.name = "mov [bx], al";
  t.bytes = {0x88, 0x07};
  t.initial = {0x0042, 0x0010, 0, 0, 0x1000, 0, 0x2000, 0, 0x100, 0, 0, 0, 0, 0xF002};
  t.initial_ram = {{0x10000, 0x88}, {0x10001, 0x07}, {0x20010, 0x00}};
  t.final[12] = 2;  // IP
  t.final_ram = {{0x10000, 0x88}, {0x10001, 0x07}, {0x20010, 0x42}};
  t.cycle_count = 9 + 5;
  const Metadata metadata;
  struct Case {
    const char* what;
    void (*change)(InstructionTest&);
    const char* difference;
  };
  const Case cases[] = {
      {"as the CPU does it", [](InstructionTest&) {}, ""},
      {"a register", [](InstructionTest& x) { x.final[0] = 0x0043; }, "ax 0042, not 0043"},
      {"a byte", [](InstructionTest& x) { x.final_ram[2].second = 0x41; }, "memory 20010 42, not 41"},
      {"a store not listed", [](InstructionTest& x) { x.final_ram.pop_back(); }, "wrote at 20010"},
  };
  for (const Case& c : cases) {
    InstructionTest changed = t;
    c.change(changed);
    Cpu cpu;
    const Outcome o = run_test(cpu, changed, metadata);
    EXPECT_EQ(o.passed, *c.difference == '\0') << c.what;
    EXPECT_EQ(o.difference, c.difference) << c.what;
    EXPECT_TRUE(o.cycles_exact) << c.what;
    EXPECT_EQ(cpu.read_bytes(0x20010, 1), std::vector<uint8_t>{0}) << "memory left as it was";
  }
}

}  // namespace
}  // namespace kit::cpu::suite
