// libFuzzer target for the command-file reader (built with -DKIT_FUZZ=ON and clang).
//
// Each input is stored as JOB.CMD in a scratch folder and read in both run modes. In
// command-file mode the reading must end in a good job or in the refusal of the command
// file; a good job, written back by the writer, must read back as the same job. The
// test DOS services turn the program's exit into an exception, so every refusal comes
// back here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/job/conversion_job.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace {

using orvel::ConversionJob;
using orvel::RunMode;

struct Setting {
  platform::ScratchFolder folder;
  platform::TestDos dos;
  platform::ScopedDos in_use{dos};
  Setting() {
    // Data files whose sizes the reader measures.
    std::ofstream("A.DAT", std::ios::binary) << std::string(100, 'a');
    std::ofstream("B.EXE", std::ios::binary) << std::string(600, 'b');
  }
};

Setting& setting() {
  static Setting instance;
  return instance;
}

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setting();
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
