// hhsim's messages when something goes wrong, as a user sees them: the real
// hhsim as a process on real machine code, the handlers and the example
// application as the build makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/cpu/test_assembler.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"
#include "tests/ticket_install.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::program_path;
using kit_test_support::source_path;
using kit_test_support::ProgramResult;
using kit_test_support::run_program;

using screen_test::read_file;
using screen_test::write_file;

// The body becomes offset 0 of the program image: the cases below expect its first instruction at
// 1101:0000 (PROG+0000). The header macro comes last and is given `start` as its argument. The
// assembled bytes are returned as a string so that write_file can take them.
std::string exe(const std::string& body) {
  const auto bytes = kit::cpu::assemble("%include \"mz_header.inc\"\nstart:\n" + body + "\nmz_header start, 0\n");
  return std::string(bytes.begin(), bytes.end());
}

constexpr const char* ticket_files = kit_test_support::ticket_install_steps;

// googletest makes a new fixture object for each test, so each one starts from its own folder with
// undamaged files and may overwrite them freely.
class HhsimDiagnostics : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TICKET.EXE", "HNSP.EXE", "HNBC.EXE", "HNWN.EXE", "SERSETUP.EXE", "BARSETUP.EXE",
                             "PROSETUP.EXE", "VESPRA.EXE"})
      fs::copy_file(program_path(name), dir() / name);
    fs::copy_file(source_path("examples/job/PRICES.DAT"), dir() / "PRICES.DAT");
    // INT 21h is two bytes long, which is why the message names the int at PROG+0000 while the
    // registers already show IP 0002.
    write_file(dir() / "INT21.EXE", exe("int 21h\nretf"));
    // A near RET takes only the offset of the far return address off the stack. CS therefore stays
    // at the program's own segment, and execution goes on at 1101:FFF0 instead of returning.
    write_file(dir() / "NEAR.EXE", exe("ret"));
    // A two-byte jump to itself (EB FE), which only the instruction budget can end.
    write_file(dir() / "LOOP.EXE", exe("jmp $"));
    const std::string hnsp = read_file(dir() / "HNSP.EXE");
    // The header is kept whole and still promises 2609 bytes, so the length check has to catch the
    // cut and not the signature check.
    write_file(dir() / "CUT.EXE", hnsp.substr(0, 600));
    std::string pages = hnsp;
    // Bytes 4 and 5 of an MZ header are the count of 512-byte pages. HNSP.EXE's 2609 bytes are
    // five full pages and 49 bytes, so a count of FFFFh gives 65534 * 512 + 49 = 33553457, the
    // number whose first digits the case looks for.
    pages[4] = pages[5] = '\xFF';
    write_file(dir() / "PAGES.EXE", pages);
    write_file(dir() / "EMPTY.EXE", "");
    std::string random(600, '\0');
    // A fixed pattern, so that a failure repeats exactly. It starts with the bytes 0 and 138 (7919
    // % 251), which cannot be taken for the MZ signature.
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 7919 % 251);
    write_file(dir() / "RANDOM.EXE", random);
    // Without the first 512 bytes, the EXE header, only the program image is left.
    write_file(dir() / "RAW.EXE", hnsp.substr(512));
    write_file(dir() / "R1.CMD", "ROM\t32\t1\r\nR1\r\n*\r\nPRICES.DAT(PRCS)\tD\r\n*\r\n");
    // Makes R1.MDS, which the double download needs. A fatal failure here keeps the test body from
    // running on an incomplete folder.
    ASSERT_EQ(run_program(program_path("orvel"), {"@R1"}, dir()).exit_code, 0);
  }
  fs::path dir() const { return folder_.path(); }
  // Each call overwrites s.txt, the name that hhsim's messages then carry. Extra arguments, such
  // as files to load, go before the script option.
  ProgramResult hhsim(const std::string& script, std::vector<std::string> args = {}) {
    write_file(dir() / "s.txt", script);
    args.insert(args.end(), {"--script", "s.txt"});
    return run_program(program_path("hhsim"), args, dir());
  }
  platform::ScratchFolder folder_;
};

// The shop session as the example ships it, its reader part replaced.
std::string shop(const std::string& before_pc, const std::string& scans) {
  return std::string(ticket_files) + before_pc + "pc + - +\n" + scans + "run TICK\nlines\nbeeps\n";
}
const char four_scans[] =
    "next-scan\nscan 1 \"4001234000015\"\nnext-scan\nscan 1 \"400123400002\"\nscan-bad 1 stop 32\n"
    "next-scan\nscan 1 \"4001234000022\"\nnext-scan\nscan 1 \"4001234000992\"\n";

// The budget cases fix its scale at 500 instructions a unit: 3000 gives 1500000 and 10 gives 5000.
// Messages are matched as fragments, so addresses and times that may shift with the handlers are
// left out of them.
TEST_F(HhsimDiagnostics, EachFailureSaysWhatHappenedAndWhere) {
  const struct {
    const char* what;
    std::string script;
    std::vector<const char*> messages;  // on standard error, in this order
  } cases[] = {
      {"a program that never ends, within a budget: the transcript so far, registers, stack, last instructions",
       shop("budget 3000\n", "next-scan\nscan 1 \"4001234000015\"\n"),
       {"hhsim: s.txt:13: the handheld program did not finish within 1500000 instructions (at 11BC:", "(HNBC+",
        "\nwhat happened before it:\nline at ", ": \"4001234000015    1.20\" 0D\n", "\nbeep tone 1 at ",
        "\nregisters: AX=", "\n  CS:IP 11BC:", "\nstack at 9000:", "\nlast instructions:\n  11BC:", " HNBC+",
        "hhsim: s.txt:10: never reached: the PC's answer - to line 2\n"}},
      {"an interrupt no one serves", "install PROG * INT21.EXE\nrun PROG\n",
       {"hhsim: s.txt:2: interrupt 21h is not served on the handheld (int at 1101:0000 (PROG+0000))\n",
        "\n  CS:IP 1101:0002 (PROG+0002)\n"}},
      {"a RET for a RETF", "install PROG * NEAR.EXE\nrun PROG\n",
       {"hhsim: s.txt:2: the program ran into empty memory at 1101:FFF0: a RET where a RETF was meant, or a jump to "
        "nowhere?\n"}},
      {"a DOS program", "install VESP A VESPRA.EXE\nrun VESP\n", {"is not served on the handheld (int at 1101:"}},
      {"a loop with the last instructions", "install PROG * LOOP.EXE\nbudget 10\nrun PROG\n",
       {"did not finish within 5000 instructions (at 1101:0000 (PROG+0000))", "last instructions:\n  1101:0000 PROG+0000  EB FE"}},
      {"open of a program", std::string(ticket_files) + "open TICK 1\n",
       {"hhsim: s.txt:9: TICK is a file of type A, not a handler (type H)\n"}},
      {"open of a set-up routine", std::string(ticket_files) + "open SSET 1\n",
       {"hhsim: s.txt:9: SSET is a file of type A, not a handler (type H)\n"}},
      {"program of a handler", std::string(ticket_files) + "program HNSP\n",
       {"hhsim: s.txt:9: HNSP is a file of type H, not a program (type A)\n"}},
      {"program of an application", std::string(ticket_files) + "basic TICK 1\n",
       {"hhsim: s.txt:9: TICK is no set-up routine: its image type word is "}},
      {"call outside the file", std::string(ticket_files) + "call SSET 4000\n",
       {"hhsim: s.txt:9: entry 4000h lies outside SSET (348 bytes)\n"}},
      {"a cut-off EXE", "install HNSP * CUT.EXE\n",
       {"CUT.EXE is not a program in the EXE form that orvel converts: it is cut off: its header gives 2609 bytes, "
        "the file has 600\n"}},
      {"a page count of FFFFh", "install HNSP * PAGES.EXE\n", {"it is cut off: its header gives 33553"}},
      {"an EXE without its header", "install HNSP H RAW.EXE\n",
       {"RAW.EXE is not a program in the EXE form that orvel converts: it does not start with the EXE form's MZ "
        "signature\n"}},
      {"random bytes", "install PROG A RANDOM.EXE\n", {"it does not start with the EXE form's MZ signature\n"}},
      {"an empty file", "install PROG A EMPTY.EXE\n", {"EMPTY.EXE is empty\n"}},
      {"type Q", "install PROG Q HNSP.EXE\n", {"hhsim: s.txt:1: the file type is A, H, D or B (or *): Q\n"}},
      {"a program as a handler", "install PROG H TICKET.EXE\n",
       {"TICKET.EXE is no handler: its image type word is "}},
      {"a name twice", "install HNSP * HNSP.EXE\ninstall HNSP * HNBC.EXE\n",
       {"hhsim: s.txt:2: a file HNSP is already on the handheld\n"}},
      {"a ROM where one is", "download R1.MDS\ndownload R1.MDS\n",
       {"hhsim: s.txt:2: the place of ROM directory 1 is taken by another ROM\n"}},
      {"a typo", "raed 1 5\n", {"hhsim: s.txt:1: unknown command raed (help lists them)\n"}},
      {"a step never reached", "scan 1 \"123\"\nsend \"A\"\nfiles\n",
       {"hhsim: s.txt:1: never reached: the scan\n"}},
  };
  for (const auto& c : cases) {
    const ProgramResult r = hhsim(c.script);
    // A step that was never reached is reported on standard error but does not fail the session;
    // every other case must end with 1.
    EXPECT_EQ(r.exit_code, c.what == std::string("a step never reached") ? 0 : 1) << c.what << "\n" << r.err;
    size_t at = 0;
    for (const char* m : c.messages) {
      const size_t found = r.err.find(m, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << m << "\n" << r.err;
      // The search goes on from where this message starts, not from its end, so neighbouring
      // fragments may overlap. A missing message leaves the position alone, and the ones after it
      // are still checked.
      if (found != std::string::npos) at = found;
    }
  }
}

// The download reports damage with mdsinfo's own lines.
TEST_F(HhsimDiagnostics, ADamagedMdsFileIsReportedAsMdsinfoReportsIt) {
  write_file(dir() / "ONE.CMD", "RAM\r\nONE.MDS\r\n*\r\nHNSP.EXE(HNSP)\tH\r\n*\r\n");
  ASSERT_EQ(run_program(program_path("orvel"), {"@ONE"}, dir()).exit_code, 0);
  std::string mds = read_file(dir() / "ONE.MDS");
  // Flipping the lowest bit changes one character, '4' to '5' for example, and keeps the file's
  // length and line structure.
  mds[mds.find("\r\n:") + 20] ^= 1;  // a data digit of the second record
  write_file(dir() / "BAD.MDS", mds);
  const ProgramResult info = run_program(program_path("mdsinfo"), {"BAD.MDS"}, dir());
  ASSERT_EQ(info.exit_code, 1);
  // With no lines from mdsinfo the comparison below would test only hhsim's heading.
  ASSERT_NE(info.err, "");
  // The file is loaded before the script starts, so the message says "loading" where others give a
  // script line.
  const ProgramResult r = hhsim("files\n", {"BAD.MDS"});
  EXPECT_EQ(r.exit_code, 1);
  std::string expected = "hhsim: loading: the MDS file is damaged:\n";
  std::istringstream lines(info.err);
  for (std::string line; std::getline(lines, line);) expected += "  " + line + "\n";
  // Only the beginning is compared; hhsim may add text after mdsinfo's indented lines.
  EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(HhsimDiagnostics, TheInteractivePromptSurvivesATypo) {
  const ProgramResult r =
      run_program("/bin/sh", {"-c", "printf 'raed 1 5\\nread 1\\nfiles\\n' | " + program_path("hhsim").string() +
                                        " HNSP.EXE --interactive"}, dir());
  // Typed mistakes leave the exit code at 0, whereas the same typo in a script ends with 1. The
  // shell returns the code of the pipeline's last command, which is hhsim.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "hhsim: line 1: unknown command raed (help lists them)\nhhsim: line 2: usage: read PORT COUNT\n");
  // The two bad commands write only to standard error, so three prompts stand side by side before
  // the file list.
  EXPECT_NE(r.out.find("hhsim> hhsim> hhsim> SYOS A 0001 paragraphs"), std::string::npos) << r.out;
  // Paragraphs are hexadecimal and rounded up: 2097 bytes need 132 paragraphs of 16, which is 84h.
  // The last prompt is the one that meets the end of the input.
  EXPECT_NE(r.out.find("\nHNSP H 0084 paragraphs at 1101, 2097 bytes\nhhsim> \n"), std::string::npos) << r.out;
}

TEST_F(HhsimDiagnostics, TheTraceNamesEachInstructionsFile) {
  const ProgramResult r = hhsim("run PROG\n", {"INT21.EXE", "--trace", "trace.txt"});
  EXPECT_EQ(r.exit_code, 1);
  write_file(dir() / "LOOP2.EXE", exe("mov ax, 1234h\nretf"));
  const ProgramResult ok = hhsim("run LOOP\n", {"LOOP2.EXE", "--trace", "trace.txt"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  const std::string trace = read_file(dir() / "trace.txt");
  EXPECT_TRUE(std::regex_search(trace, std::regex(" 1101:0000 LOOP\\+0000  +AX=0000 "))) << trace;
  // A trace line shows the registers before its instruction runs. The three-byte MOV at 0000 still
  // has AX=0000, and its result first appears at the RETF at 0003.
  EXPECT_TRUE(std::regex_search(trace, std::regex(" 1101:0003 LOOP\\+0003  +AX=1234 "))) << trace;
}

// Times in a shop transcript: the first line and the beeps.
double line_time(const std::string& out, size_t n) {
  // The iterator keeps a pointer to the regex, which must therefore be a named object that
  // outlives it.
  const std::regex line("line at ([0-9.]+) ms");
  auto it = std::sregex_iterator(out.begin(), out.end(), line);
  // `n` counts from 0 and must be below the number of matching lines, since the iterator is
  // advanced and read without a check for the end.
  std::advance(it, n);
  return std::stod((*it)[1]);
}
double beep_time(const std::string& out, size_t n) {
  const std::regex beep("beep tone \\d at ([0-9.]+) ms");
  auto it = std::sregex_iterator(out.begin(), out.end(), beep);
  std::advance(it, n);
  return std::stod((*it)[1]);
}

TEST_F(HhsimDiagnostics, APauseBeforePcDelaysEachAnswerAndTheReaderPausesBetweenScans) {
  const ProgramResult plain = hhsim(shop("", four_scans));
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // The beep after the first scan, then the PC's "+" for the first line.
  EXPECT_LT(beep_time(plain.out, 1) - line_time(plain.out, 0), 100);

  const ProgramResult slow_pc = hhsim(shop("pause 500\n", four_scans));
  ASSERT_EQ(slow_pc.exit_code, 0) << slow_pc.err;
  EXPECT_GE(beep_time(slow_pc.out, 1) - line_time(slow_pc.out, 0), 500) << slow_pc.out;

  std::string paused = four_scans;
  // The pause lands between the third `next-scan` and its scan. The second scan's code begins with
  // the same twelve digits, but its closing quote comes one digit earlier, so the search passes
  // over it.
  paused.insert(paused.find("scan 1 \"4001234000022\""), "reader-pause 700\n");
  const ProgramResult slow_reader = hhsim(shop("", paused));
  ASSERT_EQ(slow_reader.exit_code, 0) << slow_reader.err;
  // To within a few instructions: where the pause begins against the scan
  // it delays depends on where the handler's polling stands.
  EXPECT_GE(line_time(slow_reader.out, 1) - line_time(plain.out, 1), 699.9) << slow_reader.out;
}

TEST_F(HhsimDiagnostics, TheHelpShowsTheFormsTheParserTakes) {
  const ProgramResult help = run_program(program_path("hhsim"), {"--help"}, dir());
  EXPECT_NE(help.out.find("\n  reader ERROR% JITTER%  "), std::string::npos) << help.out;
  const ProgramResult r = hhsim("reader 3% 5%\nreader -2.5 0\nreader 3 50%\n");
  // Comparing the whole of standard error also proves that the first two lines are accepted: the
  // percent sign is optional, and the error may be negative and fractional.
  EXPECT_EQ(r.err, "hhsim: s.txt:3: bad jitter (percent): 50%\n");
}

}  // namespace
