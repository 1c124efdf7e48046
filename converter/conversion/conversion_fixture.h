// Test fixture for the conversion: a scratch folder as the current directory,
// the DOS services of the tests, a job to fill, and the conversion's events
// recorded as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/conversion/conversion_driver.h"
#include "converter/conversion/conversion_status.h"
#include "converter/job/conversion_job.h"
#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/job/size_columns.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel::testing {

// Each event one line of text: what happened, the entry, and what the screen would
// show for it ("entry converted 0: 011170h    1117h").
class RecordingStatus : public ConversionStatus {
 public:
  void conversion_started(const ConversionJob&) override { events.push_back("started"); }
  void table_reset(const ConversionJob& job) override {
    events.push_back("table reset, files " + std::to_string(job.component_count));
  }
  void converted_count(int count) override { events.push_back("converted count " + std::to_string(count)); }
  void entry_started(const ConversionJob&, int index) override {
    events.push_back("entry started " + std::to_string(index));
  }
  void entry_converted(const ConversionJob& job, int index) override {
    events.push_back("entry converted " + std::to_string(index) + ": " + std::string(size_columns(job.components[index]).view()));
  }
  void entry_failed(const ConversionJob& job, int index) override {
    events.push_back("entry failed " + std::to_string(index) + ": " +
                     std::string(error_message(job.components[index].error_code)) + ", failed count " +
                     std::to_string(job.files_failed));
  }
  void output_rows_cleared(const ConversionJob& job) override {
    events.push_back("output rows cleared from " + std::to_string(job.output_count));
  }
  void conversion_finished(const ConversionJob& job, std::string_view converted_line,
                           std::string_view failed_line) override {
    events.push_back("finished: " + std::string(converted_line) + std::string(failed_line) + "space " +
                     format_text("%04xh", job.paras_used));
  }

  std::vector<std::string> events;
};

class ConversionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    init_job(job, RunMode::command_file);
    job.output_names[0] = "OUT.MDS";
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
      convert_job(job, status);
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  platform::ScratchFolder folder;
  platform::TestDos dos;
  platform::ScopedDos dos_in_use{dos};
  ConversionJob job;
  RecordingStatus status;
};

}  // namespace orvel::testing
