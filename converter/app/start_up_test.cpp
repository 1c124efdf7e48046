/*
 * Runs the entry against a simulated DOS, with record_request() standing in for the second half of
 * the main routine. The recorder copies the request into file-wide variables, which the tests
 * compare with the command tail they passed. Those variables outlive each test, so run_calls is
 * set to 0 before the calls it counts.
 */
#include "converter/app/start_up.h"

#include <gtest/gtest.h>

#include "converter/screen/terminal.h"
#include "platform/test_dos.h"

namespace orvel {
namespace {

StartRequest last_request{};
int run_calls = 0;

int record_request(ConversionJob&, const StartRequest& request) {
  last_request = request;
  ++run_calls;
  return 0;
}

TEST(StartUp, DosOneIsRefusedBeforeAnyOtherOutput) {
  platform::TestDos dos;
  platform::ScopedDos in_use(dos);
  // DOS 1.x reports major version 0, which is what start_up() looks for.
  dos.dos_version = {0, 0};
  ConversionJob job;
  run_calls = 0;
  try {
    start_up(" PROG", job, record_request);
    FAIL() << "start-up went on under DOS 1.x";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_TRUE(exit.terminated);
  }
  EXPECT_EQ(dos.console(), "Incorrect DOS version\r\n");
  // Null shows that main_routine(), which installs the handler, was not reached.
  EXPECT_EQ(dos.break_handler, nullptr);
  EXPECT_EQ(run_calls, 0);
}

TEST(StartUp, InitialisesTheJobAndHandsTheRequestOn) {
  platform::TestDos dos;
  platform::ScopedDos in_use(dos);
  ConversionJob job;
  // Leftovers as from an earlier run: the set-up has to clear these two fields and the screen
  // flag.
  job.rom_size_kb = 64;
  job.output_names[2].assign("OLD.MDS");
  screen_state().screen_active = true;
  run_calls = 0;
  EXPECT_EQ(start_up("  @JOB  ", job, record_request), 0);
  EXPECT_EQ(run_calls, 1);
  EXPECT_EQ(last_request.kind, StartKind::command_file_run);
  EXPECT_EQ(last_request.name, "JOB");
  EXPECT_NE(dos.break_handler, nullptr);
  EXPECT_EQ(dos.console(), std::string(sign_on_text) + "\r\n");
  EXPECT_EQ(job.run_mode, RunMode::command_file);
  EXPECT_EQ(job.ram_units, 2);
  EXPECT_EQ(job.rom_size_kb, 0);
  EXPECT_TRUE(job.output_names[2].empty());
  EXPECT_FALSE(screen_state().screen_active);

  // The same job starts again without being rebuilt, so its mode must change back to interactive.
  EXPECT_EQ(start_up(" Prog", job, record_request), 0);
  EXPECT_EQ(job.run_mode, RunMode::interactive);
  EXPECT_EQ(last_request.kind, StartKind::interactive_on_mds);
  EXPECT_EQ(last_request.name, "Prog.MDS");
}

TEST(StartUp, UsageErrorDoesNotRun) {
  platform::TestDos dos;
  platform::ScopedDos in_use(dos);
  ConversionJob job;
  run_calls = 0;
  EXPECT_EQ(start_up("", job, record_request), 1);
  EXPECT_EQ(run_calls, 0);
  EXPECT_TRUE(dos.console().ends_with("\r\nUsage: orvel <file name>\r\n       orvel @<command file name>"));
}

}  // namespace
}  // namespace orvel
