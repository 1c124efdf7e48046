// hhsim as a process: a session script against a set-up image.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

using kit_test_support::program_path;
using kit_test_support::run_program;

TEST(Hhsim, RunsASessionScript) {
  platform::ScratchFolder folder;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the simulator opens it. One script line ends in CR LF and the others in LF; both must
  // be accepted.
  std::ofstream(folder.path() / "session.txt") << "# port 1 through both entries\n"
                                                  "program SERS : FF 03 02 01 00 0D\n"
                                                  "basic SERS 7 1 0 1 \"X\"\r\n"
                                                  "params 1\n"
                                                  "basic SERS 9 1 0 1\n"
                                                  "fail-alloc 8\n"
                                                  "program SERS : FF 01\n"
                                                  "params 2\n";
  const auto r = run_program(program_path("hhsim"), {program_path("SERSETUP.EXE"), "--script", "session.txt"},
                             folder.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("installed SERS (A) at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AL=00  AX=0000"), std::string::npos) << r.out;
  // The bytes after FF follow the first basic line: 7 1 0 1 gives 07 01 00 01 and "X" gives 58.
  // The match spans two commands, so nothing may be printed between the return and the params
  // report.
  EXPECT_NE(r.out.find("BASIC return\nparams 1: FF 07 01 00 01 58 00 00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BASIC error 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("params 2: none\n"), std::string::npos) << r.out;
}

// The session the README shows: the serial handler opened on port 1, a
// message from the partner read in two pieces, one written back through an
// XOFF and XON.
TEST(Hhsim, ExchangesAMessageThroughTheSerialHandler) {
  platform::ScratchFolder folder;
  // The bytes to send are hexadecimal. The partner's message is nine bytes long: the first read
  // asks for five, and the second has room for 20 but gets the four that are left.
  std::ofstream(folder.path() / "session.txt") << "open HNSP 1\n"
                                                  "control 1 0\n"
                                                  "listen\n"
                                                  "send \"PRICE 12\" 0D\n"
                                                  "read 1 5\n"
                                                  "read 1 20\n"
                                                  "wait-sent 2\n"
                                                  "send 13\n"
                                                  "pause 30\n"
                                                  "send 11\n"
                                                  "write 1 \"OK 12\" 0D\n"
                                                  "sent\n"
                                                  "close 1\n";
  const auto r = run_program(program_path("hhsim"), {program_path("HNSP.EXE"), "--script", "session.txt"},
                             folder.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Each text is searched from the start of the output, so this proves presence and not order. AL
  // is 00 for the read that was filled with more still to come, and 75 for the one that reached
  // the 0D.
  for (const char* line : {"installed HNSP (H) at ", "open HNSP on port 1: AL=00 CX=", "CX=5053 DX=0100",
                           "read 1: AL=00 CX=0005  50 52 49 43 45  \"PRICE\"\n",
                           "read 1: AL=75 CX=0004  20 31 32 0D  \" 12.\"\n", "write 1: AL=00 CX=0006\n",
                           "sent: 4F 4B 20 31 32 0D\n", "close 1: AL=00 "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }

  // The port trace shows the USART programmed at open, and folds the polling.
  std::ofstream(folder.path() / "trace.txt") << "open HNSP 1\ntimeout 5\nread 1 1\n";
  const auto t = run_program(program_path("hhsim"),
                             {program_path("HNSP.EXE"), "--port-trace", "--script", "trace.txt"}, folder.path());
  EXPECT_EQ(t.exit_code, 0) << t.err;
  EXPECT_NE(t.out.find("OUT 11h <- 40\n"), std::string::npos) << t.out.substr(0, 2000);
  // The position is kept because 37 must be written after CE. A search starting at npos finds
  // nothing, so without CE the next check could say no more; hence the ASSERT.
  const size_t mode = t.out.find("OUT 11h <- CE\n");
  ASSERT_NE(mode, std::string::npos);
  EXPECT_NE(t.out.find("OUT 11h <- 37\n", mode), std::string::npos);
  EXPECT_NE(t.out.find("... the last 2 repeated "), std::string::npos) << "the quiet-line wait's polling";
  EXPECT_NE(t.out.find("read 1: AL=C8"), std::string::npos) << "nobody sends: the system's time-out";
}

TEST(Hhsim, StopsAtTheFirstBadCommandAndNamesIt) {
  platform::ScratchFolder folder;
  std::ofstream(folder.path() / "bad.txt") << "files\nparams zz\nfiles\n";
  auto r = run_program(program_path("hhsim"), {"--script", "bad.txt"}, folder.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "hhsim: bad.txt:2: bad port: zz\n");
  // The bad command stands between two equal good ones. The exact match on a single listing proves
  // that the command before it ran and the one after it did not.
  EXPECT_EQ(r.out, "SYOS A 0001 paragraphs at 1100, 11 bytes\n");

  // An unknown option is a command-line error and gives 2; an MDS file that cannot be opened gives
  // 1, as a failing script does.
  r = run_program(program_path("hhsim"), {"--bogus"}, folder.path());
  EXPECT_EQ(r.exit_code, 2);
  r = run_program(program_path("hhsim"), {"missing.mds"}, folder.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST(Hhsim, RefusesWhatTheShopSessionCommandsCannotDo) {
  platform::ScratchFolder folder;
  // SERS is installed as type D, so running it fails on the type although the name exists; HNXX is
  // not installed at all and gets the same message. In "pc + maybe" the first answer is valid, and
  // the error names the second.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"run SERS", "hhsim: bad.txt:2: no program (type A) SERS on the handheld\n"},
      {"run HNXX", "hhsim: bad.txt:2: no program (type A) HNXX on the handheld\n"},
      {"pc + maybe", "hhsim: bad.txt:2: an answer is +, - or none: maybe\n"},
      {"pc", "hhsim: bad.txt:2: usage: pc ANSWER ...\n"},
  };
  std::ofstream(folder.path() / "SERS.DAT") << "data";
  for (const auto& c : cases) {
    // Opening the file again truncates it, so each round has a script of two lines, the second
    // being the bad one.
    std::ofstream(folder.path() / "bad.txt") << "install SERS D SERS.DAT\n" << c.line << "\n";
    const auto r = run_program(program_path("hhsim"), {"--script", "bad.txt"}, folder.path());
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_EQ(r.err, c.error) << c.line;
  }
}

TEST(Hhsim, ScansABarCodeIntoAnOpenedHnbc) {
  platform::ScratchFolder folder;
  // The last of the 13 lines is refused on purpose, so the run ends with exit code 1 after the
  // reads have been printed.
  std::ofstream(folder.path() / "scan.txt") << "open HNBC 2\n"
                                               "reader-wait\n"
                                               "scan 1 \"4012345678901\"\n"
                                               "read 2 20\n"
                                               "reader 3 5\n"
                                               "reader-wait\n"
                                               "scan 1 \"ABC\"\n"
                                               "read 2 2\n"
                                               "read 2 2\n"
                                               "reader-wait\n"
                                               "scan-bad 1 stop 41\n"
                                               "read 2 10\n"
                                               "reader 30 0\n";
  const auto r = run_program(program_path("hhsim"), {program_path("HNBC.EXE"), "--script", "scan.txt"},
                             folder.path());
  EXPECT_EQ(r.exit_code, 1);
  // The literals join into one string, so the four reads must follow one another with no output
  // from the scan and reader commands between them. A read of two takes AB from ABC and leaves C
  // for the next one, which ends the message with AL=75.
  EXPECT_NE(r.out.find("read 2: AL=75 CX=000D  34 30 31 32 33 34 35 36 37 38 39 30 31  \"4012345678901\"\n"
                       "read 2: AL=00 CX=0002  41 42  \"AB\"\n"
                       "read 2: AL=75 CX=0001  43  \"C\"\n"
                       "read 2: AL=CD CX=0001  41  \"A\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "hhsim: scan.txt:13: bad clock error (percent): 30\n");
}

}  // namespace
