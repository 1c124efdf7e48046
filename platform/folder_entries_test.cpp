/*
 * Checks that folder_entries() never hands out a stale list, with entries changed by shell
 * commands, by the standard library and by replacing a whole folder. The name search
 * host_path_for_existing() is run between the changes, so that it meets listings kept from before
 * them.
 */
#include "platform/folder_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos_names.h"
#include "platform/scratch_folder.h"

namespace platform {
namespace {

// Sorted because a folder is read in no fixed order. "(none)" keeps an unreadable folder apart
// from one with only "." and "..".
std::string sorted_entries(const std::string& folder) {
  const auto* entries = folder_entries(folder);
  if (!entries) return "(none)";
  std::vector<std::string> names(entries->begin(), entries->end());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += name + " ";
  return text;
}

// A kept listing follows every change, whoever makes it: this process through the
// file system directly, or another program.
TEST(FolderEntries, AKeptListingFollowsEveryChangeToTheFolder) {
  ScratchFolder folder;
  std::filesystem::create_directory("Sub");
  std::ofstream("one.dat") << "1";
  EXPECT_EQ(sorted_entries(""), ". .. Sub one.dat ");
  EXPECT_EQ(host_path_for_existing("TWO.DAT"), std::nullopt);  // searched, and kept

  struct Step {
    const char* what;
    const char* command;  // run by the shell: another program
    std::string expected;
  };
  // Each step starts from what the one before left, so their order matters. Capitals sort before
  // small letters, which puts ONE.BAK ahead of Sub.
  const Step steps[] = {
      {"created", "echo 2 > two.dat", ". .. Sub one.dat two.dat "},
      {"renamed", "mv one.dat ONE.BAK", ". .. ONE.BAK Sub two.dat "},
      {"removed", "rm two.dat", ". .. ONE.BAK Sub "},
      {"folder renamed", "mv Sub Other", ". .. ONE.BAK Other "},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(std::system(step.command), 0) << step.what;
    EXPECT_EQ(sorted_entries(""), step.expected) << step.what;
  }
  std::ofstream("Three.Dat") << "3";
  EXPECT_EQ(host_path_for_existing("THREE.DAT"), "Three.Dat");
  std::filesystem::rename("Three.Dat", "four.dat");
  EXPECT_EQ(host_path_for_existing("THREE.DAT"), std::nullopt);
  EXPECT_EQ(host_path_for_existing("FOUR.DAT"), "four.dat");
  // Other is there but has no X yet; the same search has to succeed once the file is made.
  EXPECT_EQ(host_path_for_existing("other\\x"), std::nullopt);
  std::ofstream("Other/X") << "x";
  EXPECT_EQ(host_path_for_existing("OTHER\\x"), "Other/X");
}

TEST(FolderEntries, AFolderThatIsNotThereHasNoEntries) {
  ScratchFolder folder;
  EXPECT_EQ(folder_entries("missing"), nullptr);
  std::ofstream("file") << "x";
  EXPECT_EQ(folder_entries("file"), nullptr);
  std::filesystem::create_directory("gone");
  // Lists the folder while it exists, so its removal is tested against a listing that may be kept.
  EXPECT_EQ(sorted_entries("gone"), ". .. ");
  std::filesystem::remove("gone");
  EXPECT_EQ(folder_entries("gone"), nullptr);
  // The new folder may get the old one's inode number, in which case its times have to tell the
  // two apart.
  std::filesystem::create_directory("gone");  // a new folder under the old name
  std::ofstream("gone/new") << "x";
  EXPECT_EQ(sorted_entries("gone"), ". .. new ");
}

}  // namespace
}  // namespace platform
