// orvel @JOB on bad input and in a hostile place: components that are no regular
// file or too large for any handheld, a command file without end, a disk that fills
// up, a console nobody reads. Each run ends at once with the message that says what
// is wrong; a failed run leaves every earlier output as it was and nothing of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "tests/endless_fifo.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::EndlessFifo;
using kit_test_support::Launch;
using kit_test_support::program_path;
using kit_test_support::RunningProgram;
using screen_test::development_exe;
using screen_test::file_names;
using screen_test::read_file;
using screen_test::write_file;

const std::string previous = "the previous result";

TEST(OrvelBadInput, EachRunSaysWhatIsWrong) {
  struct Case {
    std::string what, command_file;
    std::function<std::shared_ptr<void>()> special;  // made in the folder before the run
    Launch launch;
    int exit_code;
    std::string message;  // in the run's console text
    std::string listed;   // in the listing, when the run finished
  };
  const auto sparse = [](const char* name, std::uintmax_t size) {
    return [=] {
      write_file(name, "");
      fs::resize_file(name, size);
      return std::shared_ptr<void>();
    };
  };
  const auto endless = [](const char* name) { return [=] { return std::make_shared<EndlessFifo>(name); }; };
  const Case cases[] = {
      {"a data file that is a FIFO without end", "RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nENDLESS.DAT(ENDL)\tD\t0010\t0001\r\n*\r\n",
       endless("ENDLESS.DAT"), {}, 0, "Error: read failed\a", "ENDLESS.DAT            ENDL        D        Error: read failed\a"},
      {"a data file of 5 GB in RAM", "RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nBIG.DAT(BIG)\tD\t0010\t0001\r\n*\r\n",
       sparse("BIG.DAT", 5ull << 30), {}, 0, "Error: will not fit in 256 KB RAM\a", "Error: will not fit in 256 KB RAM\a"},
      {"a data file of 5 GB in ROM", "ROM 32 1\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nBIG.DAT(BIG)\tD\r\n*\r\n",
       sparse("BIG.DAT", 5ull << 30), {}, 0, "Error: will not fit in 32 KB ROM\a", "Error: will not fit in 32 KB ROM\a"},
      {"a command file without end", "", endless("JOB.CMD"), {}, 1,
       "Error: illegal command file\a\r\nFirst line of command file must be RAM or ROM\r\n", ""},
      {"a disk that fills up in a ROM job", "ROM 32 1\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nDATA.DAT\tD\r\n*\r\n",
       [] {
         write_file("DATA.DAT", std::string(20000, 'd'));
         return std::shared_ptr<void>();
       },
       kit_test_support::full_disk(16 * 1024), 1, "Error: write failed\a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScratchFolder folder;
    write_file("OUT.MDS", previous);
    write_file("PROG.EXE", development_exe(std::string(3000, 'p')));
    if (!c.command_file.empty()) write_file("JOB.CMD", c.command_file);
    const std::shared_ptr<void> special = c.special();
    const std::vector<std::string> before = file_names(folder.path());
    const auto result = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path(), c.launch);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    if (c.exit_code == 0) {
      EXPECT_EQ(read_file("OUT.MBK"), previous);
      EXPECT_NE(read_file("OUT.MMP").find(c.listed), std::string::npos) << read_file("OUT.MMP");
    } else {
      EXPECT_EQ(file_names(folder.path()), before);
      EXPECT_EQ(read_file("OUT.MDS"), previous);
    }
  }
}

// The screen text of a run goes to a pipe that nobody reads, and the run waits for
// it; a break ends that wait like any other: the run ends at once, before the pipe
// is read, with exit code 1 and nothing of its own left.
TEST(OrvelBadInput, ABreakEndsAWaitForTheConsole) {
  platform::ScratchFolder folder;
  write_file("OUT.MDS", previous);
  std::string job = "RAM\r\nOUT\r\n*\r\n";
  for (int i = 10; i < 110; ++i) {
    const std::string name = "D" + std::to_string(i);
    write_file(name + ".DAT", "data");
    job += name + ".DAT(" + name + ")\tD\t0001\t0000\r\n";
  }
  write_file("JOB.CMD", job + "*\r\n");
  const std::vector<std::string> before = file_names(folder.path());
  RunningProgram run(program_path("orvel"), {"@JOB"}, folder.path(), kit_test_support::small_stdout_pipe(4096));
  ASSERT_TRUE(run.wait_until_waiting());
  run.send_signal(SIGINT);
  EXPECT_TRUE(run.wait_for_end(std::chrono::seconds(5)));
  const auto result = run.finish();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(file_names(folder.path()), before);
  EXPECT_EQ(read_file("OUT.MDS"), previous);
}

}  // namespace
