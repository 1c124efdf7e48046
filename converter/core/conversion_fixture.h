// Test fixture for the conversion: a scratch folder as the current directory,
// the DOS services of the tests, and a job to fill.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converter/core/conversion_driver.h"
#include "converter/core/conversion_job.h"
#include "converter/screen/terminal.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel::testing {

class ConversionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    init_job(job, RunMode::command_file);
    job.output_names[0] = "OUT.MDS";
    screen_state() = ScreenState{};
  }

  void use_rom(int kb, int directory_number) {
    job.mds_kind = MdsKind::rom;
    job.rom_size_kb = static_cast<std::uint16_t>(kb);
    job.directory_number = static_cast<std::uint16_t>(directory_number);
    job.directory_bytes = directory_bytes_for_rom(kb);
  }
  ComponentEntry& add(int index, std::string_view dev_name, std::string_view handheld, char type) {
    ComponentEntry& entry = job.components[index];
    entry.set_dev_name(dev_name);
    entry.handheld_name = handheld;
    entry.file_type = type;
    job.component_count = std::max(job.component_count, index + 1);
    return entry;
  }
  // A data file of a RAM MDS file with the sizes the user gave it.
  ComponentEntry& add_data(int index, std::string_view dev_name, std::string_view handheld,
                           std::uint16_t allocated, std::uint16_t increment) {
    ComponentEntry& entry = add(index, dev_name, handheld, 'D');
    entry.allocated_paras = allocated;
    entry.increment_paras = increment;
    return entry;
  }
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }
  // The names in the folder, sorted, separated by blanks.
  std::string folder_listing() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }
  // A program in the development-system EXE form carrying `image`.
  static std::string exe(const std::string& image) {
    std::string header(512, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    header[8] = 0x20;
    return header + image;
  }

  // The conversion as the run sequence starts it; returns the exit code when
  // it ends through the fatal exit, -1 otherwise.
  int convert() {
    try {
      if (job.mds_kind == MdsKind::rom) prepare_rom_run(job);
      convert_job(job);
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  platform::ScratchFolder folder;
  platform::TestDos dos;
  platform::ScopedDos dos_in_use{dos};
  ConversionJob job;
};

}  // namespace orvel::testing
