// Every fuzz target of the fuzzing build runs through tools/run-fuzz-all, as
// `./kit fuzz` runs them, for a short while each: each one reports its runs and
// no findings, whatever fields of the target list are empty.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzAll, EveryTargetRunsAndReportsItsRuns) {
  const fs::path list = KIT_FUZZ_LIST, source = std::getenv("KIT_SOURCE_DIR");
  platform::ScratchFolder folder;
  kit_test_support::RunningProgram all(source / "tools" / "run-fuzz-all",
                                       {list.string(), "2", (folder.path() / "runs").string()}, folder.path());
  const auto run = all.finish(std::chrono::minutes(10));
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  std::ifstream targets(list);
  std::string entry;
  int count = 0;
  while (std::getline(targets, entry)) {
    ++count;
    const std::string name = entry.substr(0, entry.find('\t'));
    const std::regex reported("(^|\n)" + name + ": ([0-9]+) runs, 0 findings\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.out, match, reported)) << name << "\n" << run.out;
    EXPECT_GT(std::stoll(match[2]), 0) << name;
  }
  EXPECT_GE(count, 6);
}

}  // namespace
