// VESPRA.EXE as built, run in the DOS program runner on the three machines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/dos_runner/dos_runner.h"

namespace kit::dos {
namespace {

const std::string banner = " VESPRA (A.01.01) TS-5077-02 Copyright (C) 2026 the orvel kit authors\r\n";
const std::string wrong_machine = "Error: VESPRA only valid for TARSIN with KALEIDO Video Adapter\a\r\n";
const std::string usage = "Error: valid options are /R for ORLESK and /S for standard\a\r\n";
constexpr uint16_t orlesk = 0xFB04;
constexpr uint16_t standard = 0xFB00;

// Reads the program once and shares the bytes with each test. The path is taken from
// KIT_BUILD_DIR, or the current folder when that is unset. A file that cannot be opened gives an
// empty vector, which the size check in the first test reports.
const std::vector<uint8_t>& vespra_exe() {
  static const std::vector<uint8_t> bytes = [] {
    const char* build = std::getenv("KIT_BUILD_DIR");
    std::ifstream in(std::string(build ? build : ".") + "/bin/VESPRA.EXE", std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

// A video BIOS call as the test expects it: AX and BX going in.
struct Call {
  uint16_t ax, bx;
  bool operator==(const Call&) const = default;
};

// Lets a failed comparison print the calls readably. The stream is set back to decimal so that
// numbers printed after a call keep their usual form.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << std::hex << "AX=" << c.ax << " BX=" << c.bx << std::dec;
}

const std::vector<Call> no_calls;
// The expected lists grow one query at a time, because the program stops at the first answer that
// rules the machine out: a plain PC sees only 6F00h, a TARSIN with another adapter also 6F01h, and
// 6F03h with the character set in BX comes last.
const std::vector<Call> machine_query = {{0x6F00, 0}};
const std::vector<Call> both_queries = {{0x6F00, 0}, {0x6F01, 0}};
std::vector<Call> switch_to(uint16_t charset) { return {{0x6F00, 0}, {0x6F01, 0}, {0x6F03, charset}}; }

struct Case {
  const char* tail;
  Machine machine;
  int exit_code;
  std::string message;  // after the banner
  std::vector<Call> calls;
};

// The machine that is run is the one inside bios; c.machine is not read here, so the caller has to
// build bios to match. Calls must agree in number and order, but only AX and BX are compared. The
// banner is expected on standard error in each case, even when the run succeeds.
void expect_run(const Case& c, VideoBios& bios) {
  SCOPED_TRACE(std::string("tail \"") + c.tail + "\"");
  const DosRunResult r = run_dos_program(vespra_exe(), c.tail, bios);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.standard_error, banner + c.message);
  EXPECT_EQ(r.standard_output, "");
  std::vector<Call> calls;
  for (const VideoBiosCall& call : bios.calls()) calls.push_back({call.in.ax, call.in.bx});
  EXPECT_EQ(calls, c.calls);
}

TEST(Vespra, IsBuiltInTheDevelopmentSystemExeForm) {
  const auto& exe = vespra_exe();
  // Has to be an ASSERT, since the lines below index into the header. 512 bytes is the header
  // itself: 20h paragraphs of 16 bytes.
  ASSERT_GT(exe.size(), 512u);
  EXPECT_EQ(exe[0], 'M');
  EXPECT_EQ(exe[1], 'Z');
  // Header words are stored low byte first, so the second byte is shifted up by 8.
  EXPECT_EQ(exe[6] | exe[7] << 8, 0);      // relocations
  EXPECT_EQ(exe[8] | exe[9] << 8, 0x20);   // header paragraphs
  EXPECT_EQ(exe[0x16] | exe[0x17] << 8, 0);  // initial CS
}

TEST(Vespra, WrongCommandLineMakesNoBiosCall) {
  const char* tails[] = {"",       "   ",   " /R /S", " /R\t-s", " R",  " S",  " /",
                         " -",     " /X",   " /1",    " //R",    " \\R", " r/", " /\tR"};
  // A plain PC gets the usage message too, not the wrong-machine one, which shows that the option
  // is checked before the machine is queried.
  for (Machine machine : {Machine::tarsin_kaleido, Machine::plain_pc}) {
    for (const char* tail : tails) {
      VideoBios bios(machine);
      expect_run({tail, machine, 2, usage, no_calls}, bios);
      EXPECT_FALSE(bios.selected_charset());
    }
  }
}

TEST(Vespra, SelectsTheCharacterSetOnTarsinWithKaleido) {
  const Case cases[] = {
      {" /R", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},
      {" -R", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},
      {" /r", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},
      {" -r", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},
      {" /S", Machine::tarsin_kaleido, 0, "", switch_to(standard)},
      {" -s", Machine::tarsin_kaleido, 0, "", switch_to(standard)},
      {" /Rxyz", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},  // the rest is not examined
      {" /s/r", Machine::tarsin_kaleido, 0, "", switch_to(standard)},
      {"/R", Machine::tarsin_kaleido, 0, "", switch_to(orlesk)},      // VESPRA/R: no blank before
      {"\t -s  \t", Machine::tarsin_kaleido, 0, "", switch_to(standard)},
  };
  for (const Case& c : cases) {
    // A fresh BIOS for each case, so that calls and a selection made by one case cannot satisfy
    // the next.
    VideoBios bios(c.machine);
    expect_run(c, bios);
    // The last expected call is the one that sets the character set, so its BX is the value that
    // must be in force. This needs a non-empty call list in each case of the table.
    EXPECT_EQ(bios.selected_charset(), c.calls.back().bx);
  }
}

TEST(Vespra, RefusesOtherMachines) {
  const Case cases[] = {
      {" /R", Machine::plain_pc, 1, wrong_machine, machine_query},
      {" -s", Machine::plain_pc, 1, wrong_machine, machine_query},
      {" /R", Machine::tarsin_other_adapter, 1, wrong_machine, both_queries},
      {" /S", Machine::tarsin_other_adapter, 1, wrong_machine, both_queries},
  };
  for (const Case& c : cases) {
    VideoBios bios(c.machine);
    expect_run(c, bios);
    EXPECT_FALSE(bios.selected_charset());
  }
  // A BIOS that answers 6F00h with another signature is not a TARSIN either.
  VideoBios impostor(Machine::tarsin_kaleido, static_cast<uint16_t>(tarsin_signature ^ 0x0100));
  // One flipped bit in the signature is enough: the run ends after 6F00h, although the adapter
  // behind it would have been accepted.
  expect_run({" /R", Machine::tarsin_kaleido, 1, wrong_machine, machine_query}, impostor);
  EXPECT_FALSE(impostor.selected_charset());
}

}  // namespace
}  // namespace kit::dos
