// hhsim talking to the world outside in real time: the example application
// TICKET with a real PC-side program (examples/pc/ticket-pc, pyserial) on a
// pseudo-terminal or a loopback socket, and with bar codes and keys coming in
// through a FIFO while it runs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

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
using kit_test_support::RunningProgram;


using screen_test::read_file;

// Goes in front of each script below, so every hhsim run carries out the same steps before the
// lines that are its own.
constexpr const char* ticket_files = kit_test_support::ticket_install_steps;

// A free TCP port of the loopback interface, as the kernel gives one.
uint16_t free_port() {
  // The zeroed address asks for port 0, which makes the kernel choose; getsockname then reads the
  // choice back. The socket is closed before returning because hhsim has to bind the port itself.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

// The transcript with its times left out: a PC program answers when it does,
// the scripted PC at once.
std::string without_times(const std::string& transcript) {
  // The decimal form needs its own alternative: with whole numbers alone, "12.5 ms" would become
  // "12.T ms" and the digits before the point would still differ between runs.
  return std::regex_replace(transcript, std::regex("[0-9]+\\.[0-9]+ ms|[0-9]+ ms"), "T ms");
}

class RealTime : public testing::Test {
 protected:
  // Each test gets a fresh fixture and so a folder of its own, filled before its body starts;
  // hhsim later runs with that folder as its working directory.
  void SetUp() override {
    for (const char* name : {"TICKET.EXE", "HNSP.EXE", "HNBC.EXE", "HNWN.EXE", "SERSETUP.EXE", "BARSETUP.EXE",
                             "PROSETUP.EXE"})
      fs::copy_file(program_path(name), dir() / name);
    fs::copy_file(source_path("examples/job/PRICES.DAT"), dir() / "PRICES.DAT");
  }
  fs::path dir() const { return folder_.path(); }
  platform::ScratchFolder folder_;
};

TEST_F(RealTime, ThePcProgramOnTheSerialLineAnswersTicketAsTheShopSessionsPcDoes) {
  const std::string shop = read_file(source_path("examples/job/shop.session"));
  std::ofstream(dir() / "scripted.session") << ticket_files << shop;
  // Drops the scripted PC's lines, since a real program answers in this variant. The match takes
  // the line end before "pc " and leaves the one after it, so "a\npc x\nb" becomes "a\n\nb"; a
  // "pc" on the session's very first line would stay.
  std::ofstream(dir() / "line.session") << ticket_files << std::regex_replace(shop, std::regex("\npc [^\n]*"), "\n");
  const ProgramResult scripted = run_program(program_path("hhsim"), {"--script", "scripted.session"}, dir());
  ASSERT_EQ(scripted.exit_code, 0) << scripted.err;

  const uint16_t port = free_port();
  const struct {
    std::string option, ready;
  } lines[] = {{"pty", "(waiting for a program to open it)\n"},
               {"tcp:" + std::to_string(port), "waits for a client on 127.0.0.1:" + std::to_string(port) + "\n"}};
  for (const auto& line : lines) {
    RunningProgram hhsim(program_path("hhsim"), {"--serial", line.option, "--script", "line.session"}, dir());
    // The PC program may start only after this: the name of the pty is not known earlier, and a
    // TCP client would find nobody listening.
    ASSERT_TRUE(hhsim.wait_for_output(line.ready)) << line.option << hhsim.output_so_far();
    std::smatch pty;
    // Match results hold iterators into the searched text, so the output is kept in a named string
    // that outlives their use.
    const std::string announced = hhsim.output_so_far();
    const std::string url = std::regex_search(announced, pty, std::regex("/dev/pts/[0-9]+"))
                                ? pty.str()
                                : "socket://127.0.0.1:" + std::to_string(port);
    const ProgramResult pc = run_program("/usr/bin/python3", {source_path("examples/pc/ticket-pc").string(), url}, dir());
    const ProgramResult r = hhsim.finish(std::chrono::seconds(20));
    EXPECT_EQ(pc.exit_code, 0) << line.option << pc.err;
    EXPECT_EQ(pc.out, "line: 4001234000015    1.20\nline: 4001234000022    2.45\nline: 4001234000992 unknown\n")
        << line.option;
    ASSERT_EQ(r.exit_code, 0) << line.option << r.err;
    EXPECT_EQ(r.err, "") << line.option;
    // Skips everything through the line that announces the serial line, to leave what can be
    // compared with the scripted run. Without such a line, npos + 1 wraps to 0 and the whole
    // output is compared.
    const std::string transcript = r.out.substr(r.out.find('\n', r.out.find("serial line on ")) + 1);
    EXPECT_EQ(without_times(transcript), without_times(scripted.out)) << line.option;
  }
}

TEST_F(RealTime, BarCodesAndKeysComeInAsTheyAreWritten) {
  ASSERT_EQ(mkfifo((dir() / "scans").c_str(), 0600), 0);
  std::ofstream(dir() / "s.session") << ticket_files << "pc +\nrun TICK\nsent\n";
  RunningProgram hhsim(program_path("hhsim"), {"--scans", "scans", "--script", "s.session"}, dir());
  {
    std::ofstream scans(dir() / "scans");  // opens once hhsim reads the FIFO
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Without the flush this text could stay in the stream's buffer until it closes, and the key
    // would arrive together with the bar code.
    scans << "# the user scans a code, and ends TICKET with a key\n96385074\n" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    scans << "key 41\n" << std::flush;
  }
  const ProgramResult r = hhsim.finish(std::chrono::seconds(20));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("program TICK ended with status 00 after"), std::string::npos) << r.out;
  // The first eight values are the ASCII codes of the scanned digits, from 39 for 9 to 34 for 4.
  EXPECT_NE(r.out.find("\nsent: 39 36 33 38 35 30 37 34 20 20 20 20 30 2E 39 39 0D\n"), std::string::npos) << r.out;
}

}  // namespace
