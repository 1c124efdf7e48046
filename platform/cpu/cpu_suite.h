#pragma once
// The single-instruction tests captured from a real 8086 (the public
// SingleStepTests 8086 suite: files XX.json.gz or XX.R.json.gz of tests, one
// instruction each, and metadata.json with each opcode's status and the mask
// of the flags it leaves undefined), run on the kit's Cpu.
//
// A test passes when the registers, the flags under the opcode's mask and
// every byte of memory the suite lists come out as on the real CPU, and the
// Cpu wrote nowhere else.  Besides, each test says whether all flags agree
// (the undefined ones too) and whether the Cpu's clock count equals the
// length of the suite's cycle list.

#include "platform/cpu/cpu.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kit::cpu::suite {

// The registers in the suite's order: ax bx cx dx cs ss ds es sp bp si di ip flags.
inline constexpr std::size_t register_count = 14;
using Registers = std::array<std::optional<uint16_t>, register_count>;
using Ram = std::vector<std::pair<uint32_t, uint8_t>>;

struct InstructionTest {
  std::string name;  // the suite's disassembly
  std::vector<uint8_t> bytes;
  Registers initial, final;  // final: only those that changed
  Ram initial_ram, final_ram;
  std::size_t cycle_count = 0;
};

struct OpcodeInfo {
  std::string status = "normal";  // normal alias undocumented undefined fpu prefix
  uint16_t flags_mask = 0xFFFF;   // the flags the instruction defines
};

class Metadata {
 public:
  static Metadata read(const std::filesystem::path& file);
  // The entry of an opcode, or of its reg field where the suite has one.
  OpcodeInfo info(uint8_t opcode, int reg) const;

 private:
  std::map<int, OpcodeInfo> entries_;  // opcode * 16 + reg (8 for the opcode itself)
};

// Reads one suite file (gzip-compressed JSON); throws std::runtime_error
// naming the file on any fault of its form.
std::vector<InstructionTest> read_tests(const std::filesystem::path& file);

struct Outcome {
  bool passed = false;        // registers, masked flags, memory
  bool flags_exact = false;   // every flag, undefined ones too
  bool cycles_exact = false;  // the Cpu's cycles equal the suite's cycle count
  bool undefined_flags = false;  // the instruction leaves some flag undefined
  std::string difference;     // the first difference, when not passed
};

// Runs one test on `cpu`, whose memory is all zero where the test does not
// say otherwise, and leaves it so again.
Outcome run_test(Cpu& cpu, const InstructionTest& test, const Metadata& metadata);

struct FileResult {
  std::string name;    // "F6.7"
  std::string status;  // of the opcode or opcode extension; "mixed" where the reg field decides
  std::size_t tests = 0, passed = 0, flags_exact = 0, cycles_exact = 0;
  std::size_t undefined_flag_tests = 0, undefined_flags_exact = 0;  // of the tests with undefined flags
  std::string first_failure;  // test name and difference
};

// Runs every XX[.R].json.gz of a folder (with its metadata.json), in name order.
std::vector<FileResult> run_folder(const std::filesystem::path& folder);

// The per-opcode table and the totals by status; returns false when a test
// of a documented, alias, undocumented or ESC form failed.
bool print_report(const std::vector<FileResult>& results, std::ostream& out);

}  // namespace kit::cpu::suite
