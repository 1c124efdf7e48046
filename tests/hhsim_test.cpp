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
  EXPECT_NE(r.out.find("installed SERS at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AL=00  AX=0000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BASIC return\nparams 1: FF 07 01 00 01 58 00 00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BASIC error 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("params 2: none\n"), std::string::npos) << r.out;
}

TEST(Hhsim, StopsAtTheFirstBadCommandAndNamesIt) {
  platform::ScratchFolder folder;
  std::ofstream(folder.path() / "bad.txt") << "files\nparams zz\nfiles\n";
  auto r = run_program(program_path("hhsim"), {"--script", "bad.txt"}, folder.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "hhsim: bad.txt:2: bad port: zz\n");
  EXPECT_EQ(r.out, "SYOS A 0001 paragraphs at 1100, 11 bytes\n");

  r = run_program(program_path("hhsim"), {"--bogus"}, folder.path());
  EXPECT_EQ(r.exit_code, 2);
  r = run_program(program_path("hhsim"), {"missing.mds"}, folder.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

TEST(Hhsim, RefusesWhatTheShopSessionCommandsCannotDo) {
  platform::ScratchFolder folder;
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"run SERS", "hhsim: bad.txt:2: no program (type A) SERS on the handheld\n"},
      {"run HNXX", "hhsim: bad.txt:2: no program (type A) HNXX on the handheld\n"},
      {"pc + maybe", "hhsim: bad.txt:2: an answer is +, - or none: maybe\n"},
      {"pc", "hhsim: bad.txt:2: usage: pc ANSWER ...\n"},
      {"scan-fault 1", "hhsim: bad.txt:2: usage: scan-fault RATE BYTES\n"},
  };
  std::ofstream(folder.path() / "SERS.DAT") << "data";
  for (const auto& c : cases) {
    std::ofstream(folder.path() / "bad.txt") << "install SERS D SERS.DAT\n" << c.line << "\n";
    const auto r = run_program(program_path("hhsim"), {"--script", "bad.txt"}, folder.path());
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_EQ(r.err, c.error) << c.line;
  }
}

}  // namespace
