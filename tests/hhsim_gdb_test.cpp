// The real gdb (batch mode) against hhsim --gdb on loopback, debugging the
// real serial handler: symbols by name, breakpoints, stepping, registers and
// memory, a watchpoint, Ctrl-C, kill and detach.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::program_path;
using kit_test_support::ProgramResult;
using kit_test_support::RunningProgram;

// A partner that waits until the handheld listens, then sends one message,
// which the serial handler reads.
const char read_session[] =
    "open HNSP 1\n"
    "listen\n"
    "send \"PRICE 12\" 0D\n"
    "read 1 20\n"
    "close 1\n";

class HhsimGdb : public ::testing::Test {
 protected:
  // hhsim on the file (HNSP.EXE unless said) and the session, waiting for
  // gdb before its first instruction (or running on at once); `port_` and
  // `symbols_` from what it printed.
  RunningProgram& start_hhsim(const std::string& session, const std::string& file = program_path("HNSP.EXE"),
                              bool wait = true) {
    std::ofstream(folder_.path() / "session.txt") << session;
    std::vector<std::string> arguments{file, "--script", "session.txt", "--gdb", "0"};
    if (wait) arguments.push_back("--gdb-wait");
    hhsim_.emplace(program_path("hhsim"), arguments, folder_.path());
    EXPECT_TRUE(hhsim_->wait_for_error_output(wait ? "waiting for gdb before the first instruction\n"
                                                   : "add-symbol-file "))
        << hhsim_->error_output();
    if (!wait) {
      EXPECT_TRUE(hhsim_->wait_for_error_output(" -o 0x11010\n"));
    }
    const std::string& err = hhsim_->error_output();
    std::smatch m;
    EXPECT_TRUE(std::regex_search(err, m, std::regex("stub on 127\\.0\\.0\\.1:([0-9]+) ")));
    port_ = m[1];
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("add-symbol-file ")) symbols_ += line + "\n";
    }
    return *hhsim_;
  }

  // gdb -batch with these commands after connecting and loading the symbols;
  // its standard output (its standard error in gdb_err_).
  std::string gdb(const std::string& commands) {
    std::ofstream(folder_.path() / "commands.gdb") << "set pagination off\nset confirm off\n"
                                                   << "target remote :" << port_ << "\n"
                                                   << symbols_ << commands;
    RunningProgram gdb("/usr/bin/gdb", {"-nx", "-batch", "-x", "commands.gdb"}, folder_.path());
    const ProgramResult r = gdb.finish(std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    gdb_err_ = r.err;
    return r.out;
  }

  static void expect_lines(const std::string& out, const std::vector<std::string>& patterns) {
    for (const std::string& p : patterns) {
      EXPECT_TRUE(std::regex_search(out, std::regex(p))) << "no match for " << p << " in\n" << out;
    }
  }

  platform::ScratchFolder folder_;
  std::optional<RunningProgram> hhsim_;
  std::string port_;
  std::string symbols_;
  std::string gdb_err_;  // of the last gdb run
};

TEST_F(HhsimGdb, PrintsTheSymbolFileCommandOfEachInstalledFile) {
  start_hhsim(read_session);
  const std::string sym = (program_path("HNSP.EXE").parent_path() / "HNSP.sym").string();
  EXPECT_EQ(symbols_, "add-symbol-file " + sym + " -o 0x11010\n");
  gdb("detach\n");
  const ProgramResult done = hhsim_->finish();
  EXPECT_EQ(done.exit_code, 0) << done.err;
}

// An MDS file's components find their symbol files beside it, under their
// development system names; one without gives no command.
TEST_F(HhsimGdb, FindsTheSymbolFilesOfAnMdsFilesComponents) {
  const fs::path dir = folder_.path();
  for (const char* file : {"HNSP.EXE", "HNSP.sym", "HNWN.EXE"}) fs::copy_file(program_path(file), dir / file);
  std::ofstream(dir / "WN.CMD", std::ios::binary) << "RAM\r\nWN.MDS\r\n*\r\nHNSP.EXE(HNSP)\tH\r\nHNWN.EXE(HNWN)\tH\r\n*\r\n";
  const ProgramResult converted = kit_test_support::run_program(program_path("orvel"), {"@WN"}, dir);
  ASSERT_EQ(converted.exit_code, 0) << converted.out;
  start_hhsim("open HNSP 1\nclose 1\n", "WN.MDS");
  EXPECT_EQ(symbols_, "add-symbol-file " + (dir / "HNSP.sym").string() + " -o 0x11010\n");
  gdb("detach\n");
  const ProgramResult done = hhsim_->finish();
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_NE(done.out.find("installed HNSP (H) at 1101"), std::string::npos) << done.out;
}

// Break on the read entry by name, step into its first call, look at the
// registers and the handler's data; a watchpoint on the buffer's write index
// fires when the partner's first character arrives, a read watchpoint on the
// first byte when the message is checked, a hardware breakpoint at the close.
// After the detach the session ends with the transcript it has without gdb.
TEST_F(HhsimGdb, BreaksStepsWatchesAndDetaches) {
  start_hhsim(read_session);
  const std::string out = gdb(
      "show architecture\n"
      "break port_read\n"
      "continue\n"
      "info symbol $pc\n"
      "p/x $ip\n"
      "x/2i $pc\n"
      "stepi\n"
      "info symbol $pc\n"
      "p/x $cx\n"
      "info registers ds\n"
      "x/2xh $ds*16+8\n"
      "monitor time\n"
      "shell sleep 0.1\n"
      "monitor time\n"
      "monitor where\n"
      "watch -l *(short*)($ds*16+8)\n"
      "continue\n"
      "info symbol $pc\n"
      "x/1cb $ds*16+0x1e\n"
      "delete\n"
      "rwatch -l *(char*)($ds*16+0x1e)\n"
      "continue\n"
      "delete\n"
      "hbreak serial_close\n"
      "continue\n"
      "delete\n"
      "detach\n");
  expect_lines(out, {
                        R"(currently "i8086")",
                        R"(Breakpoint 1 at 0x11[0-9a-f]{3})",
                        R"(Breakpoint 1, 0x000?11[0-9a-f]{3} in port_read \(\))",
                        R"(\nport_read in section \.text\n)",
                        R"(\$1 = 0x[0-9a-f]+\n)",
                        R"(<port_read>:\s+call\s+0x[0-9a-f]+ <begin_transfer>)",
                        R"(\nbegin_transfer in section \.text\n)",
                        R"(\$2 = 0x14\n)",  // the read's count, 20
                        R"(ds\s+0x5001)",
                        R"(:\s+0x001e\s+0x001e\n)",  // both indexes at the empty buffer
                        R"(Hardware watchpoint 2: -location)",
                        R"(Old value = 30\nNew value = 31)",
                        R"(\nstore_received \+ [0-9]+ in section \.text\n)",
                        R"(:\s+80 'P'\n)",
                        // the message checked once the gap after it has passed
                        R"(Hardware read watchpoint 3: -location \*\(char\*\)\(\$ds\*16\+0x1e\)\n\nValue = 80 'P'\n)"
                        R"(0x000?11[0-9a-f]{3} in check_message)",
                        R"(Hardware assisted breakpoint 4 at 0x11[0-9a-f]{3}\n)",
                        R"(Breakpoint 4, 0x000?11[0-9a-f]{3} in serial_close \(\))",
                    });
  // gdb prints what the monitor commands say on its standard error. No
  // handheld time passes while the program is stopped.
  expect_lines(gdb_err_, {R"((handheld time [0-9.]+ ms \(instruction [0-9]+\)\n)\1)",
                          R"(\n1101:0[0-9A-F]{3} \(HNSP\+0[0-9A-F]{3}\)\n)"});
  const ProgramResult with_gdb = hhsim_->finish();
  EXPECT_EQ(with_gdb.exit_code, 0) << with_gdb.err;
  const ProgramResult without =
      kit_test_support::run_program(program_path("hhsim"), {program_path("HNSP.EXE"), "--script", "session.txt"},
                                    folder_.path());
  EXPECT_EQ(with_gdb.out, without.out);
  EXPECT_NE(without.out.find("read 1: AL=75 CX=0009  50 52 49 43 45 20 31 32 0D"), std::string::npos)
      << without.out;
}

// A read that no partner answers runs until gdb's Ctrl-C stops it inside the
// handler's wait (not in the system's tick routine, whose interrupt is the
// moment hhsim looks); kill ends the session with an error.
TEST_F(HhsimGdb, CtrlCStopsARunningProgramAndKillEndsTheSession) {
  start_hhsim("budget 600000\nopen HNSP 1\nread 1 20\n");
  // The user's Ctrl-C: SIGINT to gdb a moment after the program goes on
  // (the read would wait for ten minutes of handheld time, seconds of host time;
  // the signal comes once gdb waits for the program, not while it runs Python).
  const std::string out = gdb(
      "python\n"
      "import os, signal, threading\n"
      "def press_ctrl_c(event):\n"
      "    gdb.events.cont.disconnect(press_ctrl_c)\n"
      "    threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
      "gdb.events.cont.connect(press_ctrl_c)\n"
      "end\n"
      "continue\n"
      "info symbol $pc\n"
      "kill\n");
  expect_lines(out, {R"(Program received signal SIGINT)",
                     R"(\n[a-z_]+[.a-z_]* (\+ [0-9]+ )?in section \.text\n)"});  // in the handler
  const ProgramResult r = hhsim_->finish();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("the program was killed from gdb"), std::string::npos) << r.err;
}

// Without --gdb-wait gdb may come while the program runs: it stops there.
TEST_F(HhsimGdb, ConnectingStopsARunningProgram) {
  start_hhsim("budget 600000\nopen HNSP 1\nread 1 20\n", program_path("HNSP.EXE"), false);
  expect_lines(gdb("info symbol $pc\nkill\n"), {R"(\n[a-z_]+[.a-z_]* (\+ [0-9]+ )?in section \.text\n)"});
  EXPECT_EQ(hhsim_->finish().exit_code, 1);
}

// When the session ends while gdb is attached, gdb hears hhsim's exit code.
TEST_F(HhsimGdb, TheSessionsEndReachesGdb) {
  start_hhsim(read_session);
  expect_lines(gdb("continue\n"), {R"(exited normally)"});
  EXPECT_EQ(hhsim_->finish().exit_code, 0);
}

}  // namespace
