// The shipped example, run as ./kit example runs it: both jobs converted, then
// the application TICKET on the simulated handheld with the shipped shop
// session, and variations of that session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::program_path;
using kit_test_support::source_path;
using kit_test_support::run_program;


// Binary mode keeps the CR LF pairs that the edit of EXAMPLE.CMD relies on. A file that cannot be
// opened gives an empty string and no error, so a wrong path shows up only in the checks that
// follow.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Vectors 52h and 53h, and the port table: what a closed handler leaves as it found it.
const char handler_state[] = "dump 0000:0148 8\ndump 0040:0070 3C\n";

class Example : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new platform::ScratchFolder;
    run_ = new kit_test_support::ProgramResult(run_program(
        "/bin/bash", {source_path("examples/run-example").string(), std::getenv("KIT_BUILD_DIR"), out().string()},
        folder_->path()));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  static fs::path out() { return folder_->path() / "out"; }

  // The shipped session, its "pc" line replaced by `pc` when given.
  static std::string shop_session(const std::string& pc = "") {
    const std::string script = read_file(source_path("examples/job/shop.session"));
    return pc.empty() ? script : std::regex_replace(script, std::regex("\npc [^\n]*"), "\npc " + pc);
  }

  // hhsim on MDS with `script` between two readings of the handlers' state.
  static kit_test_support::ProgramResult session(const std::string& mds, const std::string& script) {
    // The script must end with a line end, or "sent" would be joined to its last command. The
    // unnamed stream closes at the end of this statement, so the file is complete before hhsim
    // opens it.
    std::ofstream(out() / "test.session") << handler_state << script << "sent\n" << handler_state;
    return run_program(program_path("hhsim"), {mds, "--script", "test.session"}, out());
  }

  // The two readings of handler_state in a session's output.
  static void expect_handlers_closed(const std::string& output) {
    // A match takes the line end before a dump but not the one after it, so two dumps on
    // neighbouring lines are both found.
    const std::regex dump("\n(0000:0148|0040:0070): [^\n]*");
    std::vector<std::string> dumps;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), dump); it != std::sregex_iterator(); ++it)
      dumps.push_back(it->str());
    // Two readings of two areas give four dumps in the order vectors, ports, vectors, ports, which
    // is why 0 pairs with 2 and 1 with 3. A failure here leaves only this helper; the calling test
    // goes on.
    ASSERT_EQ(dumps.size(), 4u) << output;
    EXPECT_EQ(dumps[0], dumps[2]) << "vectors 52h and 53h";
    EXPECT_EQ(dumps[1], dumps[3]) << "the port table";
  }

  static platform::ScratchFolder* folder_;
  static kit_test_support::ProgramResult* run_;
};
platform::ScratchFolder* Example::folder_ = nullptr;
kit_test_support::ProgramResult* Example::run_ = nullptr;

std::string hex(const std::string& bytes) {
  std::string s;
  // Room for a blank, two digits and the closing null.
  char b[4];
  // Taking each byte as unsigned keeps values from 80h up at two digits. The text "1.2\r" becomes
  // "31 2E 32 0D", the form in which hhsim lists the bytes sent.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

struct Beep {
  unsigned tone;
  double ms;
};

std::vector<Beep> beeps(const std::string& output) {
  // The starting time is matched but not captured, so group 1 is the tone and group 2 the length
  // in milliseconds.
  const std::regex line("beep tone (\\d) at [0-9.]+ ms for ([0-9.]+) ms");
  std::vector<Beep> found;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    found.push_back(Beep{static_cast<unsigned>(std::stoul((*it)[1])), std::stod((*it)[2])});
  return found;
}

TEST_F(Example, ConvertsBothJobsAndRunsTheShopSession) {
  ASSERT_EQ(run_->exit_code, 0) << run_->out << run_->err;
  EXPECT_NE(run_->out.find("9 component files converted to 1 output file."), std::string::npos) << run_->out;
  EXPECT_NE(run_->out.find("3 component files converted to 1 output file."), std::string::npos) << run_->out;
  for (const char* name : {"EXAMPLE.MDS", "EXAMPLE.MMP", "SHOP.BMP", "STOCK.MDS", "STOCK.MMP", "SHOP.LOG"})
    EXPECT_GT(fs::file_size(out() / name), 0u) << name;
  const std::string transcript = read_file(out() / "SHOP.LOG");
  // The log file must appear in the script's own output unchanged and in one piece.
  EXPECT_NE(run_->out.find(transcript), std::string::npos) << "the transcript is shown";
  EXPECT_NE(transcript.find("installed PRCS (D)"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(": \"4001234000992 unknown\" 0D\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("program TICK ended with status 00 after"), std::string::npos) << transcript;
}

TEST_F(Example, SendsEachPriceAndBeepsScansAnswersAndUnknownCodes) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  const auto r = session("EXAMPLE.MDS", shop_session());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("program TICK ended with status 00 after"), std::string::npos) << r.out;
  // The scan with the framing fault sends nothing; the scan after it does.
  EXPECT_NE(r.out.find("\nsent: " + hex("4001234000015    1.20\r4001234000022    2.45\r4001234000992 unknown\r") +
                       "\n"),
            std::string::npos)
      << r.out;
  expect_handlers_closed(r.out);

  // Tone and length of each beep: a good scan (3 counts, set on a tick and
  // sounding from the first of them: 60 ms), an acknowledgement's beep (2 counts;
  // each count is a second clock tick, 20 ms, started at any tick), the
  // not-found beep (10 counts).
  struct Expected {
    unsigned tone;
    double min_ms, max_ms;
    const char* what;
  };
  const Expected scan{1, 55, 61, "good scan"}, yes{1, 30, 65, "\"+\""}, no{2, 30, 65, "\"-\""},
      unknown{2, 190, 225, "not found"};
  const Expected expected[] = {scan, yes, yes, scan, no, no, no, no, scan, unknown, yes, yes};
  const std::vector<Beep> got = beeps(r.out);
  ASSERT_EQ(got.size(), std::size(expected)) << r.out;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].tone, expected[i].tone) << "beep " << i << ", " << expected[i].what;
    EXPECT_GE(got[i].ms, expected[i].min_ms) << "beep " << i << ", " << expected[i].what;
    EXPECT_LE(got[i].ms, expected[i].max_ms) << "beep " << i << ", " << expected[i].what;
  }
}

// TICKET takes a code only from a read that ended the message: one line
// for each message the bar-code handler delivered, never one made of a
// piece of a message. A message longer than 20 characters is refused
// whole; two scans close enough together are one message to the handler.
TEST_F(Example, EachMessageGivesOneLineAndALongerOneIsRefusedWhole) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  const std::string code_21 = "123456789012345678901", code_60 = code_21 + code_21 + "012345678901234567";
  const std::string then_two = "next-scan\nscan 1 \"4001234000015\"\nnext-scan\nscan 1 \"4001234000022\"\n";
  const std::string two_lines = "4001234000015    1.20\r4001234000022    2.45\r";
  struct Case {
    const char* what;
    std::string scans;
    std::string first_line;
  } const cases[] = {
      {"a code of 20 characters, the longest taken", "scan 1 \"" + code_21.substr(0, 20) + "\"\n",
       code_21.substr(0, 20) + " unknown\r"},
      {"a code of 21 characters", "scan 1 \"" + code_21 + "\"\n", "(code too long) unknown\r"},
      {"a code of 60 characters", "scan 1 \"" + code_60 + "\"\n", "(code too long) unknown\r"},
      {"a code scanned twice back to back", "scan 1 \"4001234000015\"\nscan 1 \"4001234000015\"\n",
       "(code too long) unknown\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = session("EXAMPLE.MDS", "pc + + +\nnext-scan\n" + c.scans + then_two + "run TICK\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("program TICK ended with status 00 after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsent: " + hex(c.first_line + two_lines) + "\n"), std::string::npos) << r.out;
    expect_handlers_closed(r.out);
  }
}

// The simulator itself still exits with 0; the time-out appears only as status C8 in its output.
// One record is sent and no second, since the program ends while its first answer is outstanding.
TEST_F(Example, APcThatNeverAnswersEndsTheProgramWithTheTimeOutAfterClosing) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  const auto r = session("EXAMPLE.MDS", shop_session("none"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("program TICK ended with status C8 after"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nsent: " + hex("4001234000015    1.20\r") + "\n"), std::string::npos) << r.out;
  expect_handlers_closed(r.out);
}

TEST_F(Example, AKeyPressedWhileTheProgramWaitsForAScanEndsItWithSuccess) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  // This short script replaces the shop session. The record expected below proves that the scan
  // was handled before the key ended the program.
  const auto r = session("EXAMPLE.MDS", "pc +\nnext-scan\nscan 1 \"96385074\"\nkey-at 1500 41 100\nrun TICK\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("program TICK ended with status 00 after"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nsent: " + hex("96385074    0.99\r") + "\n"), std::string::npos) << r.out;
  expect_handlers_closed(r.out);
}

TEST_F(Example, WithoutItsPriceListTheProgramEndsWithTheSearchError) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  std::string job = read_file(out() / "EXAMPLE.CMD");
  // A new output name keeps EXAMPLE.MDS intact for the other tests, which may run after this one.
  job = std::regex_replace(job, std::regex("EXAMPLE\\.MDS"), "NOPRICES.MDS");
  // The pattern takes the price list's entry up to and including its CR LF, leaving no blank line
  // in the job. Nine components become eight, which the conversion's summary confirms.
  job = std::regex_replace(job, std::regex("PRICES\\.DAT[^\r]*\r\n"), "");
  std::ofstream(out() / "NOPRICES.CMD", std::ios::binary) << job;
  const auto conversion = run_program(program_path("orvel"), {"@NOPRICES"}, out());
  ASSERT_EQ(conversion.exit_code, 0) << conversion.out;
  ASSERT_NE(conversion.out.find("8 component files converted"), std::string::npos) << conversion.out;

  const auto r = session("NOPRICES.MDS", shop_session());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("program TICK ended with status 12 after"), std::string::npos) << "no file found\n" << r.out;
  // An empty list between the two line ends shows that the program stopped before it sent a
  // record.
  EXPECT_NE(r.out.find("\nsent: \n"), std::string::npos) << r.out;
  expect_handlers_closed(r.out);
}

// The ROM job's image in directory 2 holds TICKET, its set-up routine and the
// price list; the handlers and the other set-up routines come as RAM files. The
// system's file search finds the ROM's files, and TICKET runs from the ROM.
TEST_F(Example, TheRomImageStandsAtItsDirectoryNumberAndItsProgramRuns) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  std::ofstream(out() / "rom.session") << "install BSET * BARSETUP.EXE\ninstall PSET * PROSETUP.EXE\n"
                                       << shop_session() << "files\n";
  const auto r = run_program(program_path("hhsim"),
                             {"STOCK.MDS", "HNSP.EXE", "HNBC.EXE", "HNWN.EXE", "--script", "rom.session"}, out());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* line : {"ROM of 64 KB in directory 2 at 2800\n", "in ROM TICK (A) at 2820, 870 bytes, from TICKET.EXE\n",
                           "\nTICK A 0037 paragraphs at 2820, 870 bytes\n", "\nPRCS D 0008 paragraphs at 286D, 128 bytes\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  // The lines the PC gets are those of the RAM download.
  const std::string transcript = read_file(out() / "SHOP.LOG");
  const auto lines = [](const std::string& text) {
    std::string kept;
    const std::regex line("\nline at [^\n]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
      kept += it->str();
    return kept;
  };
  EXPECT_NE(lines(r.out), "");
  EXPECT_EQ(lines(r.out), lines(transcript));
  EXPECT_NE(r.out.find("program TICK ended with status 00 after"), std::string::npos) << r.out;
}

// A ROM of two MDS files: hhsim finds the second by the name in the first's
// header, beside it, and the file that spans both stands whole in the ROM.
TEST_F(Example, ARomOfTwoFilesIsLoadedWhole) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  std::string big(40000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  std::ofstream(out() / "BIG.DAT", std::ios::binary) << big;
  std::ofstream(out() / "BIG.CMD", std::ios::binary) << "ROM\t64\t3\r\nBIG\r\nBIG2\r\n*\r\nBIG.DAT(BIGD)\tD\r\n*\r\n";
  const auto conversion = run_program(program_path("orvel"), {"@BIG"}, out());
  ASSERT_EQ(conversion.exit_code, 0) << conversion.out;
  ASSERT_TRUE(fs::exists(out() / "BIG2.MDS")) << conversion.out;
  std::ofstream(out() / "big.session") << "files\ndump 3020:9C30 10\n";
  const auto r = run_program(program_path("hhsim"), {"BIG.MDS", "--script", "big.session"}, out());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("ROM of 64 KB in directory 3 at 3000\nin ROM BIGD (D) at 3020, 40000 bytes, from BIG.DAT\n"),
            std::string::npos) << r.out;
  // The last 16 bytes of the file, in the ROM's second 32 KB.
  EXPECT_NE(r.out.find("\n3020:9C30: " + hex(big.substr(39984))), std::string::npos) << r.out;
}

}  // namespace
