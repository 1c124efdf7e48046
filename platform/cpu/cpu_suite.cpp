/*
 * Replays recorded single-instruction tests on the emulated Cpu and tabulates how well it agrees
 * with them. run_folder loads the metadata, then feeds the tests of one gzip file after another to
 * run_test and adds the outcomes into rows by file and status, which print_report formats and
 * judges. One Cpu serves the whole folder, so run_test has to load all registers itself and return
 * the memory it touched to zero before the next test. Metadata answers two separate questions:
 * which flags count in a comparison, and which status a test is reported under.
 */
#include "platform/cpu/cpu_suite.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kit::cpu::suite {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* register_names[register_count] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds",
                                                       "es", "sp", "bp", "si", "di", "ip", "flags"};
constexpr Reg cpu_registers[register_count] = {Reg::ax, Reg::bx, Reg::cx, Reg::dx, Reg::cs, Reg::ss, Reg::ds,
                                              Reg::es, Reg::sp, Reg::bp, Reg::si, Reg::di, Reg::ip, Reg::flags};
// Positions in register_names, cpu_registers and the Registers arrays, which share one order;
// reordering the tables means changing these too.
constexpr std::size_t ip_index = 12, flags_index = 13, cs_index = 4, ss_index = 5, sp_index = 8;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string read_gzip(const fs::path& file) {
  gzFile in = gzopen(file.c_str(), "rb");
  if (!in) throw std::runtime_error(file.string() + ": cannot be opened");
  std::string text;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  // Zero from gzread means the end of the data and a negative count means an error, so the loop's
  // last n tells the two apart.
  const bool failed = n < 0;
  gzclose(in);
  if (failed) throw std::runtime_error(file.string() + ": not a readable gzip file");
  return text;
}

// A register missing from the JSON stays nullopt rather than zero. For a final state that means
// unchanged, and final_value relies on the difference.
Registers read_registers(const json& regs) {
  Registers r;
  for (std::size_t i = 0; i < register_count; ++i) {
    if (regs.contains(register_names[i])) r[i] = regs.at(register_names[i]).get<uint16_t>();
  }
  return r;
}

Ram read_ram(const json& ram) {
  Ram r;
  for (const json& entry : ram) r.emplace_back(entry.at(0).get<uint32_t>(), entry.at(1).get<uint8_t>());
  return r;
}

// Absent fields keep the OpcodeInfo defaults. A reg entry without its own flags-mask therefore
// gets 0xFFFF and does not inherit the mask of its opcode.
OpcodeInfo read_info(const json& entry) {
  OpcodeInfo info;
  if (entry.contains("status")) info.status = entry.at("status").get<std::string>();
  if (entry.contains("flags-mask")) info.flags_mask = entry.at("flags-mask").get<uint16_t>();
  return info;
}

bool is_prefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || (b >= 0xF0 && b <= 0xF3 && b != 0xF4);
}

// The opcode after the prefixes, the reg field of the byte after it, and
// whether a REP prefix stands before a string instruction.
struct Decoded {
  uint8_t opcode = 0;
  int reg = -1;
  bool rep_string = false;
};

// Bytes F3 26 A4 skip two prefixes and give opcode A4 with rep_string true. A8 and A9 lie between
// the string opcodes but are TEST with an immediate, hence the two ranges. Empty input leaves
// opcode 0 and reg -1.
Decoded decode(const std::vector<uint8_t>& bytes) {
  Decoded d;
  bool rep = false;
  std::size_t i = 0;
  while (i < bytes.size() && is_prefix(bytes[i])) rep = rep || bytes[i] >= 0xF2, ++i;
  if (i < bytes.size()) d.opcode = bytes[i];
  // Bits 3 to 5 are taken whether or not the opcode has a ModRM byte: F8 gives 7. For an opcode
  // without reg entries the value does no harm, as Metadata::info falls back to the opcode's own
  // entry.
  if (i + 1 < bytes.size()) d.reg = (bytes[i + 1] >> 3) & 7;
  const uint8_t op = d.opcode;
  d.rep_string = rep && ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF));
  return d;
}

// The expected value after the test: the recorded final one, else the initial one, else 0.
uint16_t final_value(const InstructionTest& t, std::size_t i) { return t.final[i].value_or(t.initial[i].value_or(0)); }

// A divide error (vector 0 leads to 0000:0400) pushes FLAGS with its
// undefined flags: the stacked copy is compared under the mask too.
bool divide_error(const InstructionTest& t) {
  // Three pushed words lower SP by 6. The cast keeps the subtraction in 16 bits, so an initial SP
  // of 0002 is expected to end at FFFC.
  return final_value(t, sp_index) == static_cast<uint16_t>(t.initial[sp_index].value_or(0) - 6) &&
         final_value(t, ip_index) == 0x400 && final_value(t, cs_index) == 0;
}

}  // namespace

Metadata Metadata::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot be opened");
  Metadata m;
  try {
    const json doc = json::parse(in);
    for (const auto& [key, entry] : doc.at("opcodes").items()) {
      const int opcode = std::stoi(key, nullptr, 16);
      // Reg values run from 0 to 7, so slot 8 is free for the opcode itself: F6 is stored at 246 *
      // 16 + 8 = 3944 and F6.7 at 3943.
      m.entries_[opcode * 16 + 8] = read_info(entry);
      if (entry.contains("reg")) {
        for (const auto& [reg, sub] : entry.at("reg").items()) m.entries_[opcode * 16 + std::stoi(reg)] = read_info(sub);
      }
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  return m;
}

// Looks up the reg entry first, then the opcode's, and finally reports "undefined" with all flags
// compared. A negative reg skips the first step.
OpcodeInfo Metadata::info(uint8_t opcode, int reg) const {
  if (reg >= 0) {
    if (auto it = entries_.find(opcode * 16 + reg); it != entries_.end()) return it->second;
  }
  if (auto it = entries_.find(opcode * 16 + 8); it != entries_.end()) return it->second;
  return OpcodeInfo{"undefined", 0xFFFF};
}

std::vector<InstructionTest> read_tests(const fs::path& file) {
  std::vector<InstructionTest> tests;
  try {
    // A runtime_error from read_gzip passes the handler below untouched, since it already names
    // the file; JSON faults get the name added there.
    const json doc = json::parse(read_gzip(file));
    for (const json& t : doc) {
      InstructionTest test;
      test.name = t.at("name").get<std::string>();
      test.bytes = t.at("bytes").get<std::vector<uint8_t>>();
      test.initial = read_registers(t.at("initial").at("regs"));
      test.final = read_registers(t.at("final").at("regs"));
      test.initial_ram = read_ram(t.at("initial").at("ram"));
      test.final_ram = read_ram(t.at("final").at("ram"));
      test.cycle_count = t.contains("cycles") ? t.at("cycles").size() : 0;
      tests.push_back(std::move(test));
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  return tests;
}

Outcome run_test(Cpu& cpu, const InstructionTest& t, const Metadata& metadata) {
  const Decoded d = decode(t.bytes);
  const uint16_t mask = metadata.info(d.opcode, d.reg).flags_mask;
  for (const auto& [address, value] : t.initial_ram) cpu.write8(address, value);
  for (std::size_t i = 0; i < register_count; ++i) cpu.set(cpu_registers[i], t.initial[i].value_or(0));
  const uint64_t cycles_before = cpu.cycles();

  // Every store is seen through a watch on the whole memory: the run stops
  // after each instruction that writes, naming its first byte.
  std::set<uint32_t> written;
  cpu.add_watchpoint(0, Cpu::memory_size, WatchKind::write);
  const uint16_t start_cs = cpu.get(Reg::cs), start_ip = cpu.get(Reg::ip);
  // A REP string instruction is stepped again for as long as CS:IP still points at it; anything
  // else gets a single step. The bound of 131072 steps is twice the range of a 16-bit CX and ends
  // a run whose IP never moves on.
  for (unsigned visits = 0; visits < 0x20000; ++visits) {
    if (cpu.run(1).reason == StopReason::watchpoint) written.insert(cpu.last_watch().linear);
    if (!d.rep_string || cpu.get(Reg::cs) != start_cs || cpu.get(Reg::ip) != start_ip) break;
  }
  // The caller reuses this Cpu, so the watch must not outlive the test.
  cpu.remove_watchpoint(0, Cpu::memory_size, WatchKind::write);

  Outcome o;
  auto differ = [&](std::string what) {
    // Later differences are dropped, so the report names registers before listed memory, and
    // listed memory before stray writes.
    if (o.difference.empty()) o.difference = std::move(what);
  };
  for (std::size_t i = 0; i < register_count; ++i) {
    const uint16_t expected = final_value(t, i);
    const uint16_t got = cpu.get(cpu_registers[i]);
    const uint16_t m = i == flags_index ? mask : 0xFFFF;
    if ((got & m) != (expected & m)) {
      differ(std::string(register_names[i]) + " " + hex(got, 4) + ", not " + hex(expected, 4));
    }
    // Compared without the mask, so a test can pass and still have flags_exact false.
    if (i == flags_index) o.flags_exact = got == expected;
  }
  // The stacked flags of a divide error, byte by byte under the mask.
  uint32_t stacked_flags = ~0u;
  if (divide_error(t)) {
    // FLAGS is pushed first, followed by CS and IP, and so ends up at SP + 4. With SS 1000 and a
    // final SP of 00FA that is 10000 + 00FE = 100FE. The offset wraps at 16 bits and the sum at
    // 20.
    stacked_flags = ((uint32_t{final_value(t, ss_index)} << 4) + static_cast<uint16_t>(final_value(t, sp_index) + 4)) & 0xFFFFF;
  }
  std::set<uint32_t> listed;
  for (const auto& [address, value] : t.final_ram) {
    listed.insert(address);
    uint8_t m = 0xFF;
    if (address == stacked_flags) m = static_cast<uint8_t>(mask);
    if (address == ((stacked_flags + 1) & 0xFFFFF)) m = static_cast<uint8_t>(mask >> 8);
    const uint8_t got = cpu.read8(address);
    if ((got & m) != (value & m)) differ("memory " + hex(address, 5) + " " + hex(got, 2) + ", not " + hex(value, 2));
  }
  // Only final_ram counts as listed here; a store to an address found just in initial_ram is
  // reported.
  for (uint32_t address : written) {
    if (!listed.count(address)) differ("wrote at " + hex(address, 5));
  }
  o.passed = o.difference.empty();
  o.undefined_flags = mask != 0xFFFF;
  o.cycles_exact = cpu.cycles() - cycles_before == t.cycle_count;

  // Clearing has to wait until the comparisons above have read the memory.
  for (const auto& ram : {t.initial_ram, t.final_ram}) {
    for (const auto& entry : ram) cpu.write8(entry.first, 0);
  }
  for (uint32_t address : written) {
    cpu.write8(address, 0);
    // The watch named only the first byte of a store, so the next one is cleared in case it was a
    // word. After FFFFF comes address 0.
    cpu.write8((address + 1) & 0xFFFFF, 0);
  }
  return o;
}

std::vector<FileResult> run_folder(const fs::path& folder) {
  const Metadata metadata = Metadata::read(folder / "metadata.json");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.ends_with(".json.gz")) files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes the report repeatable.
  std::sort(files.begin(), files.end());
  std::vector<FileResult> results;
  Cpu cpu;
  cpu.set_sixteen_bit_bus(true);  // the suite's CPU is an 8086
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::string stem = name.substr(0, name.size() - 8);
    // One row for each status the file's tests have (C6h: reg 0 normal, the rest undefined).
    std::map<std::string, FileResult> rows;
    for (const InstructionTest& t : read_tests(file)) {
      const Decoded d = decode(t.bytes);
      // In a stem such as "F6.7" the digit after the dot is the reg field; a two-character stem
      // like "C6" takes it from each test's own bytes.
      const int reg = stem.size() > 2 ? stem[3] - '0' : d.reg;
      FileResult& row = rows[metadata.info(d.opcode, reg).status];
      const Outcome o = run_test(cpu, t, metadata);
      ++row.tests;
      row.passed += o.passed;
      row.flags_exact += o.flags_exact;
      row.cycles_exact += o.cycles_exact;
      row.undefined_flag_tests += o.undefined_flags;
      // Counts exact flags just among tests whose mask leaves some out, which keeps the ratio in
      // the report from being raised by fully defined instructions.
      row.undefined_flags_exact += o.undefined_flags && o.flags_exact;
      if (!o.passed && row.first_failure.empty()) row.first_failure = t.name + ": " + o.difference;
    }
    for (auto& [status, row] : rows) {
      row.name = stem;
      row.status = status;
      results.push_back(std::move(row));
    }
  }
  return results;
}

namespace {
bool must_pass(const std::string& status) { return status != "undefined"; }

std::string percent(std::size_t part, std::size_t whole) {
  std::ostringstream s;
  // An empty group shows 100.0 instead of dividing by zero, as for a status without any
  // undefined-flag tests.
  s << std::fixed << std::setprecision(1) << (whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0)
    << " %";
  return s.str();
}
}  // namespace

bool print_report(const std::vector<FileResult>& results, std::ostream& out) {
  out << "opcode  status        tests  passed  all flags  cycles  first difference\n";
  struct Total {
    std::size_t files = 0, tests = 0, passed = 0, cycles_exact = 0, undefined_flag_tests = 0, undefined_flags_exact = 0;
  };
  std::map<std::string, Total> totals;
  bool good = true;
  for (const FileResult& r : results) {
    out << std::left << std::setw(8) << r.name << std::setw(12) << r.status << std::right << std::setw(7) << r.tests
        << std::setw(8) << r.passed << std::setw(11) << r.flags_exact << std::setw(8) << r.cycles_exact;
    if (!r.first_failure.empty()) out << "  " << r.first_failure;
    out << "\n";
    Total& t = totals[r.status];
    // Counts rows, so a file whose tests have two statuses adds one to both totals.
    ++t.files;
    t.tests += r.tests;
    t.passed += r.passed;
    t.cycles_exact += r.cycles_exact;
    t.undefined_flag_tests += r.undefined_flag_tests;
    t.undefined_flags_exact += r.undefined_flags_exact;
    // Cycle counts and undefined flags are reported but do not affect the verdict, nor do failures
    // under the status "undefined".
    if (must_pass(r.status) && r.passed != r.tests) good = false;
  }
  out << "\nstatus        opcodes   tests  passed            undefined flags agree  cycle count agrees\n";
  for (const auto& [status, t] : totals) {
    out << std::left << std::setw(12) << status << std::right << std::setw(9) << t.files << std::setw(8) << t.tests
        << std::setw(8) << t.passed << std::setw(9) << percent(t.passed, t.tests) << std::setw(9)
        << t.undefined_flags_exact << "/" << std::left << std::setw(6) << t.undefined_flag_tests << std::right
        << std::setw(8) << percent(t.undefined_flags_exact, t.undefined_flag_tests) << std::setw(20)
        << percent(t.cycles_exact, t.tests) << "\n";
  }
  return good;
}

}  // namespace kit::cpu::suite
