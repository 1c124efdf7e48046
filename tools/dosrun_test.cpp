// dosrun as a process, running the real VESPRA.EXE.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

using kit_test_support::program_path;
using kit_test_support::ProgramResult;

// Starts dosrun as a child process in the system's temporary folder, so the program has to be
// passed by a path that does not depend on the test's own folder.
ProgramResult dosrun(const std::vector<std::string>& arguments) {
  return kit_test_support::run_program(program_path("dosrun"), arguments, std::filesystem::temp_directory_path());
}

// The line ends in CR LF as the DOS program writes it; dosrun passes the bytes on unchanged.
const std::string banner = " VESPRA (A.01.01) TS-5077-02 Copyright (C) 2026 the orvel kit authors\r\n";

TEST(Dosrun, PassesArgumentsOutputAndExitCode) {
  const std::string vespra = program_path("VESPRA.EXE").string();
  ProgramResult o = dosrun({vespra, "/r"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, banner);
  EXPECT_EQ(o.out, "");

  // The options before the program are dosrun's; "-S" after it goes to VESPRA.
  o = dosrun({"--machine=other-adapter", "--bios-trace", vespra, "-S"});
  EXPECT_EQ(o.exit_code, 1);
  const std::string message = "Error: VESPRA only valid for TARSIN with KALEIDO Video Adapter\a\r\n";
  // An ASSERT, because the substr below throws when the text is shorter than banner and message
  // together.
  ASSERT_EQ(o.err.substr(0, banner.size() + message.size()), banner + message);
  // Then the trace: one line per call; CX and DX hold whatever the program left there.
  std::istringstream trace(o.err.substr(banner.size() + message.size()));
  std::string first, second, rest;
  std::getline(trace, first);
  std::getline(trace, second);
  // A third line must not exist: the program makes exactly two video BIOS calls here.
  EXPECT_FALSE(std::getline(trace, rest));
  EXPECT_TRUE(first.starts_with("int 10h AX=6F00h BX=0000h ")) << first;
  char signature_answer[32];
  // The expected BX is the signature macro printed as four hex digits, the way the trace prints
  // registers.
  std::snprintf(signature_answer, sizeof signature_answer, "-> AX=6F00h BX=%04Xh ", KIT_TARSIN_SIGNATURE);
  EXPECT_NE(first.find(signature_answer), std::string::npos) << first;
  EXPECT_TRUE(second.starts_with("int 10h AX=6F01h BX=0000h ")) << second;
  EXPECT_NE(second.find("-> AX=014Dh BX=0000h "), std::string::npos) << second;

  o = dosrun({"--machine=plain", vespra, "/R", "extra"});
  // 2 is the program's own exit code; a failure of dosrun would give 125.
  EXPECT_EQ(o.exit_code, 2);
}

TEST(Dosrun, ReportsWhatItCannotRun) {
  platform::ScratchFolder folder;
  std::ofstream("NOTMZ.EXE") << std::string(600, 'x');  // long enough for a header, but no MZ
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The first three cases fail on the command line, so x.exe need not exist. The last file can be
  // read and is refused only for its contents.
  const Case cases[] = {
      {{}, "dosrun: no program given\nUsage: dosrun"},
      {{"--machine=vga", "x.exe"}, "dosrun: unknown machine \"vga\""},
      {{"--fast", "x.exe"}, "dosrun: unknown option \"--fast\""},
      {{"/nonexistent/NONE.EXE"}, "dosrun: cannot open /nonexistent/NONE.EXE: No such file or directory"},
      {{(folder.path() / "NOTMZ.EXE").string()}, "has no MZ signature"},
  };
  for (const Case& c : cases) {
    const ProgramResult o = dosrun(c.arguments);
    EXPECT_EQ(o.exit_code, 125) << ::testing::PrintToString(c.arguments);
    // A search instead of a comparison, since usage lines or the scratch folder's path surround
    // the expected part.
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
