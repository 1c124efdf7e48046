// libFuzzer target for the command-file reader (built with -DKIT_FUZZ=ON and clang).
//
// Each input is stored as JOB.CMD in a scratch folder and read in both run modes. The
// target is in that folder only while it works on an input: libFuzzer reads and writes
// the corpus and the dictionary between inputs, by the paths it was given, relative to
// the folder it was started in. In
// command-file mode the reading must end in a good job or in the refusal of the command
// file; a good job, written back by the writer, must read back as the same job. The
// test DOS services turn the program's exit into an exception, so every refusal comes
// back here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/cmdfile/command_file.h"
#include "converter/job/conversion_job.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace {

using orvel::ConversionJob;
using orvel::RunMode;

struct Setting {
  std::filesystem::path start = std::filesystem::current_path();
  platform::ScratchFolder folder;  // entered at once
  platform::TestDos dos;
  platform::ScopedDos in_use{dos};
  Setting() {
    // Data files whose sizes the reader measures.
    std::ofstream("A.DAT", std::ios::binary) << std::string(100, 'a');
    std::ofstream("B.EXE", std::ios::binary) << std::string(600, 'b');
    std::filesystem::current_path(start);
  }
};

Setting& setting() {
  static Setting instance;
  return instance;
}

// The scratch folder is the current folder for the lifetime of the object.
struct InScratchFolder {
  InScratchFolder() { std::filesystem::current_path(setting().folder.path()); }
  ~InScratchFolder() { std::filesystem::current_path(setting().start); }
};

void require(bool condition) {
  if (!condition) std::abort();
}

// Reads JOB.CMD; false when the program ended.
bool read(ConversionJob& job, RunMode mode) {
  orvel::init_job(job, mode);
  job.command_line_name.assign("JOB");
  setting().dos.clear_console();
  try {
    orvel::read_command_file(job, "JOB");
    require(setting().dos.console().empty());
    return true;
  } catch (const platform::ProgramExit& exit) {
    const std::string& console = setting().dos.console();
    require(exit.code == 1 && mode == RunMode::command_file);
    require(console.starts_with("Error: illegal command file\a\r\n") && console.ends_with("\r\n"));
    return false;
  }
}

void require_same(const ConversionJob& a, const ConversionJob& b) {
  require(a.mds_kind == b.mds_kind && a.rom_size_kb == b.rom_size_kb && a.directory_number == b.directory_number &&
          a.directory_bytes == b.directory_bytes && a.component_count == b.component_count);
  for (std::size_t i = 0; i < a.output_names.size(); ++i) require(a.output_names[i].view() == b.output_names[i].view());
  for (std::size_t i = 0; i < a.components.size(); ++i) {
    const auto &x = a.components[i], &y = b.components[i];
    require(x.dev_name.view() == y.dev_name.view() && x.dev_name_length == y.dev_name_length &&
            x.handheld_name.view() == y.handheld_name.view() && x.file_type == y.file_type &&
            x.allocated_paras == y.allocated_paras && x.increment_paras == y.increment_paras &&
            x.actual_size == y.actual_size);
  }
}

}  // namespace

// A finding is written while the target is in its scratch folder, so a relative
// artifact prefix (or none, which means the current folder) is made absolute before
// libFuzzer reads its flags.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static const std::string prefix_flag = "-artifact_prefix=";
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  const std::string start = std::filesystem::current_path().string() + "/";
  bool prefix_given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (argument.starts_with(prefix_flag)) {
      prefix_given = true;
      if (argument.size() == prefix_flag.size() || argument[prefix_flag.size()] != '/')
        argument.insert(prefix_flag.size(), start);
    }
    arguments.push_back(std::move(argument));
  }
  if (!prefix_given) arguments.insert(arguments.begin() + (*argc > 0 ? 1 : 0), prefix_flag + start);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InScratchFolder here;
  std::ofstream("JOB.CMD", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                    static_cast<std::streamsize>(size));
  static ConversionJob job, again;
  read(job, RunMode::interactive);
  require(job.component_count >= 0 && job.component_count <= orvel::component_table_size);
  if (read(job, RunMode::command_file)) {
    orvel::write_command_file(job);
    require(read(again, RunMode::command_file));
    require_same(job, again);
  }
  return 0;
}
