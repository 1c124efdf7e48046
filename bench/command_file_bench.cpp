// A full command file (127 component lines, the data files measured on disk) read in
// command-file mode, and written back. Goal: each within 2 ms, so that loading a job
// is never noticed next to the conversion itself.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/job/conversion_job.h"
#include "platform/host_dos.h"
#include "platform/scratch_folder.h"

namespace {

// A scratch folder holding JOB.CMD with 127 data-file lines and the data files.
struct FullCommandFile {
  platform::ScratchFolder folder;
  platform::HostDos dos;
  platform::ScopedDos in_use{dos};
  FullCommandFile() {
    std::string text = "RAM\r\nORDERS.MDS\r\n*\r\n";
    for (int i = 0; i < orvel::component_table_size; ++i) {
      std::string name = "DATA" + std::to_string(i);
      std::ofstream(name + ".DAT", std::ios::binary) << std::string(100 + i, 'd');
      text += name + ".DAT(D" + std::to_string(i) + ")\tD\t0040\t0010\r\n";
    }
    std::ofstream("JOB.CMD", std::ios::binary) << text << "*\r\n";
  }
};

void read_job(orvel::ConversionJob& job) {
  orvel::init_job(job, orvel::RunMode::command_file);
  orvel::read_command_file(job, "JOB");
}

void read_full_command_file(benchmark::State& state) {
  FullCommandFile files;
  orvel::ConversionJob job;
  for (auto _ : state) {
    read_job(job);
    benchmark::DoNotOptimize(job.component_count);
  }
}
BENCHMARK(read_full_command_file)->Unit(benchmark::kMicrosecond);

void write_full_command_file(benchmark::State& state) {
  FullCommandFile files;
  orvel::ConversionJob job;
  read_job(job);
  job.command_line_name.assign("JOB");
  for (auto _ : state) orvel::write_command_file(job);
}
BENCHMARK(write_full_command_file)->Unit(benchmark::kMicrosecond);

}  // namespace
