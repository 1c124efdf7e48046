// The shipped example, run as ./kit example runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

TEST(Example, ConvertsTheShippedJob) {
  platform::ScratchFolder folder;
  auto script = std::filesystem::path(std::getenv("KIT_SOURCE_DIR")) / "examples" / "run-example";
  auto result = kit_test_support::run_program("/bin/bash", {script.string(), std::getenv("KIT_BUILD_DIR"),
                                                            (folder.path() / "out").string()},
                                              folder.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("5 component files converted to 1 output file."), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("3 component files converted to 1 output file."), std::string::npos) << result.out;
  for (const char* name : {"EXAMPLE.MDS", "EXAMPLE.MMP", "SHOP.BMP", "STOCK.MDS", "STOCK.MMP"})
    EXPECT_GT(std::filesystem::file_size(folder.path() / "out" / name), 0u) << name;
}

}  // namespace
