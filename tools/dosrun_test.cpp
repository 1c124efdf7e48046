// dosrun as a process, running the real VESPRA.EXE.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code;
  std::string out, err;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string bin(const std::string& name) { return std::string(std::getenv("KIT_BUILD_DIR")) + "/bin/" + name; }

// Runs dosrun with `arguments` (shell words) and no standard input.
Outcome dosrun(const std::string& arguments) {
  const fs::path dir = fs::temp_directory_path() / ("dosrun_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string command = bin("dosrun") + " " + arguments + " </dev/null >" + (dir / "out").string() + " 2>" +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(dir / "out"), read_text(dir / "err")};
  fs::remove_all(dir);
  return o;
}

const std::string banner = " VESPRA (A.01.01) TS-5077-02 Copyright (C) 2026 the orvel kit authors\r\n";

TEST(Dosrun, PassesArgumentsOutputAndExitCode) {
  Outcome o = dosrun(bin("VESPRA.EXE") + " /r");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, banner);
  EXPECT_EQ(o.out, "");

  o = dosrun("--machine=other-adapter --bios-trace " + bin("VESPRA.EXE") + " -S");
  EXPECT_EQ(o.exit_code, 1);
  const std::string message = "Error: VESPRA only valid for TARSIN with KALEIDO Video Adapter\a\r\n";
  ASSERT_EQ(o.err.substr(0, banner.size() + message.size()), banner + message);
  // Then the trace: one line per call; CX and DX hold whatever the program left there.
  std::istringstream trace(o.err.substr(banner.size() + message.size()));
  std::string first, second, rest;
  std::getline(trace, first);
  std::getline(trace, second);
  EXPECT_FALSE(std::getline(trace, rest));
  EXPECT_TRUE(first.starts_with("int 10h AX=6F00h BX=0000h ")) << first;
  char signature_answer[32];
  std::snprintf(signature_answer, sizeof signature_answer, "-> AX=6F00h BX=%04Xh ", KIT_TARSIN_SIGNATURE);
  EXPECT_NE(first.find(signature_answer), std::string::npos) << first;
  EXPECT_TRUE(second.starts_with("int 10h AX=6F01h BX=0000h ")) << second;
  EXPECT_NE(second.find("-> AX=014Dh BX=0000h "), std::string::npos) << second;

  o = dosrun("--machine=plain " + bin("VESPRA.EXE") + " /R extra");
  EXPECT_EQ(o.exit_code, 2);
}

TEST(Dosrun, ReportsWhatItCannotRun) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"", "dosrun: no program given\nusage: dosrun"},
      {"--machine=vga x.exe", "dosrun: unknown machine \"vga\""},
      {"--fast x.exe", "dosrun: unknown option \"--fast\""},
      {"/nonexistent/NONE.EXE", "dosrun: cannot read /nonexistent/NONE.EXE"},
      {bin("dosrun"), "has no MZ signature"},
  };
  for (const Case& c : cases) {
    const Outcome o = dosrun(c.arguments);
    EXPECT_EQ(o.exit_code, 125) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
