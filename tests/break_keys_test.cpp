// A break at a key prompt of a real run on a pseudo-terminal.
#include <gtest/gtest.h>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"
#include "tests/screen_harness.h"

namespace screen_test {
namespace {

TEST(BreakAtKeyPrompt, CtrlCAndF1EndTheRunAndRemoveItsFiles) {
  struct Case {
    bool ctrl_c;
    std::string row_22;
  };
  // Both keys must end the run with exit code 1; they differ in row 22, where Ctrl-C shows ^C and
  // F1 shows nothing.
  for (const Case& c : {Case{true, "^C"}, Case{false, ""}}) {
    platform::ScratchFolder directory;
    ScreenSession session(kit_test_support::program_path("run_probe"), {"KEYS"}, directory.path());
    ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
    // An ordinary key first proves that the prompt is answering before the break is sent.
    session.press(Key::f2);
    ASSERT_TRUE(session.wait_for_text("key 3C00")) << session.screen();
    if (c.ctrl_c) session.press_ctrl('c');
    else session.press(Key::f1);
    EXPECT_EQ(session.wait_exit(), 1);
    // The expected text is padded to the two columns read: no blanks after ^C, two for F1.
    EXPECT_EQ(session.text(22, 0, 2), c.row_22 + std::string(2 - c.row_22.size(), ' ')) << session.screen();
    EXPECT_TRUE(file_names(directory.path()).empty());
  }
}

}  // namespace
}  // namespace screen_test
