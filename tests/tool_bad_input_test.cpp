// The kit's own tools as processes on bad input: a folder where a file belongs, an
// input without end or larger than what it stands for can be, and a standard output
// that cannot be written. Each ends with its message and its error code, at once and
// with bounded memory (an unbounded read would not end before the runner's time-out).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/test_assembler.h"
#include "platform/scratch_folder.h"
#include "tests/endless_fifo.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::EndlessFifo;
using kit_test_support::Launch;
using kit_test_support::program_path;
using kit_test_support::run_program;
using screen_test::write_file;

using SpecialFile = std::function<std::shared_ptr<void>()>;

SpecialFile none() {
  return [] { return std::shared_ptr<void>(); };
}
SpecialFile folder(std::string name) {
  return [name] {
    fs::create_directory(name);
    return std::shared_ptr<void>();
  };
}
SpecialFile endless(std::string name) {
  return [name] { return std::make_shared<EndlessFifo>(name); };
}
// A regular file of `size` bytes (a sparse one, so that a large size costs nothing).
SpecialFile sized(std::string name, std::uintmax_t size) {
  return [name, size] {
    write_file(name, "");
    fs::resize_file(name, size);
    return std::shared_ptr<void>();
  };
}

// A DOS program that writes 1 MB to standard output in pieces of 1 KB.
std::vector<uint8_t> loud_dos_program() {
  return kit::cpu::assemble(R"(%include "mz_header.inc"
start:  push cs
        pop ds
        mov si, 1024
again:  mov ah, 40h
        mov bx, 1
        mov cx, 1024
        xor dx, dx
        int 21h
        dec si
        jnz again
        mov ax, 4C00h
        int 21h
        mz_header start, 256
)");
}

// The good inputs the cases need, made by the kit's own programs.
void make_good_inputs() {
  write_file("DATA.DAT", std::string(3000, 'd'));
  write_file("JOB.CMD", "RAM\r\nGOOD\r\n*\r\nDATA.DAT(DATA)\tD\t0100\t0010\r\n*\r\n");
  ASSERT_EQ(run_program(program_path("orvel"), {"@JOB"}, fs::current_path()).exit_code, 0);
  write_file("demo.txt", "10 key:3C str:\"HI\"\n");
  ASSERT_EQ(run_program(program_path("bastok"), {"build", "demo.txt", "DEMO.BAS"}, fs::current_path()).exit_code, 0);
  ASSERT_EQ(run_program(program_path("bastok"), {"compile", "DEMO.BAS", "DEMO"}, fs::current_path()).exit_code, 0);
  const std::vector<uint8_t> loud = loud_dos_program();
  write_file("LOUD.EXE", std::string(loud.begin(), loud.end()));
  write_file("files.txt", "files\nfiles\n");
}

TEST(ToolBadInput, EachToolRefusesWithItsMessageAndErrorCode) {
  platform::ScratchFolder here;
  make_good_inputs();
  struct Case {
    std::string what, program;
    std::vector<std::string> arguments;
    SpecialFile special;
    bool output_full;  // standard output into a file that cannot grow
    int exit_code;
    std::string message;  // on standard error
  };
  const std::string line_limit = "the line is longer than 65536 characters";
  const Case cases[] = {
      {"folder as program", "dosrun", {"P.EXE"}, folder("P.EXE"), false, 125, "dosrun: P.EXE is a folder, not a file\n"},
      {"endless program", "dosrun", {"P.EXE"}, endless("P.EXE"), false, 125,
       "dosrun: P.EXE is larger than 640 KB, more than the PC's memory holds\n"},
      {"program over 640 KB", "dosrun", {"P.EXE"}, sized("P.EXE", 2u << 30), false, 125,
       "dosrun: P.EXE is larger than 640 KB"},
      {"program's output lost", "dosrun", {"LOUD.EXE"}, none(), true, 125,
       "dosrun: cannot write standard output: File too large\n"},

      {"folder as listing", "bastok", {"build", "L", "X.BAS"}, folder("L"), false, 1, "bastok: L is a folder, not a file\n"},
      {"endless listing", "bastok", {"build", "L", "X.BAS"}, endless("L"), false, 1,
       "bastok: L is larger than 16 MB, far more than a program the handheld can hold\n"},
      {"folder as compiled program", "bastok", {"dump", "P.BHT"}, folder("P.BHT"), false, 1,
       "bastok: P.BHT is a folder, not a file\n"},
      {"endless compiled program", "bastok", {"dump", "P.BHT"}, endless("P.BHT"), false, 1,
       "bastok: P.BHT is larger than 1 MB, more than the handheld's memory holds\n"},
      {"dump's output lost", "bastok", {"dump", "DEMO.BHT"}, none(), true, 1, "bastok: cannot write standard output"},

      {"folder as script", "hhsim", {"--script", "."}, none(), false, 2, "hhsim: . is a folder, not a file\n"},
      {"endless script", "hhsim", {"--script", "S"}, endless("S"), false, 2, "hhsim: S:1: " + line_limit + "\n"},
      {"folder as image", "hhsim", {"X.EXE"}, folder("X.EXE"), false, 1, "X.EXE is a folder, not a file\n"},
      {"endless image", "hhsim", {"X.EXE"}, endless("X.EXE"), false, 1,
       "X.EXE is larger than 1 MB, more than the handheld's memory holds\n"},
      {"endless MDS file", "hhsim", {"X.MDS"}, endless("X.MDS"), false, 1,
       "X.MDS is larger than 64 MB, far more than any MDS file\n"},
      {"transcript lost", "hhsim", {"GOOD.MDS", "--script", "files.txt"}, none(), true, 2,
       "hhsim: cannot write standard output"},

      {"folder as MDS file", "mdsinfo", {"X.MDS"}, folder("X.MDS"), false, 2, "mdsinfo: X.MDS is a folder, not a file\n"},
      {"MDS file over 64 MB", "mdsinfo", {"X.MDS"}, sized("X.MDS", 65u << 20), false, 2,
       "mdsinfo: X.MDS is larger than 64 MB, far more than any MDS file\n"},
      {"report lost", "mdsinfo", {"GOOD.MDS"}, none(), true, 2, "mdsinfo: cannot write standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<void> special = c.special();
    Launch launch;
    if (c.output_full) launch = kit_test_support::full_disk(16, "OUT.TXT");
    const auto result = run_program(program_path(c.program), c.arguments, here.path(), launch);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    for (const char* name : {"P.EXE", "L", "P.BHT", "X.EXE", "X.MDS"}) fs::remove_all(name);
  }
}

// A program file that cannot be written whole leaves the one that was there as it was.
TEST(ToolBadInput, BastokBuildOnAFullDiskKeepsTheProgramFileThatWasThere) {
  platform::ScratchFolder here;
  write_file("demo.txt", "10 key:3C str:\"HI\"\n");
  ASSERT_EQ(run_program(program_path("bastok"), {"build", "demo.txt", "GOOD.BAS"}, here.path()).exit_code, 0);
  const std::string good = screen_test::read_file("GOOD.BAS");
  write_file("longer.txt", "10 key:3C str:\"HI\"\n20 key:3C str:\"THERE\"\n");
  const auto result = run_program(program_path("bastok"), {"build", "longer.txt", "GOOD.BAS"}, here.path(),
                                  kit_test_support::full_disk(16));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "bastok: cannot write GOOD.BAS: File too large\n");
  EXPECT_EQ(screen_test::read_file("GOOD.BAS"), good);
  for (const auto& entry : fs::directory_iterator(here.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}

}  // namespace
