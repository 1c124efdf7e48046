// Whole conversions in one process: a full RAM job (127 data files, 250 KB of
// contents, about 720 KB of records) and a full 128 KB ROM (63 files, four
// ROM MDS files). Goal: each well under 10 ms, so that a whole orvel @JOB run
// on the RAM job costs less than a plain binary-to-Intel-HEX conversion of the
// same bytes (bench/make-conversion-jobs writes both jobs and the flat file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/conversion/conversion_driver.h"
#include "converter/job/conversion_job.h"
#include "converter/screen/screen_status.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace {

void make_jobs() {
  const std::string script = std::string(KIT_SOURCE_DIR) + "/bench/make-conversion-jobs . >/dev/null";
  if (std::system(script.c_str()) != 0) std::abort();
}

void convert(benchmark::State& state, const char* command_file, std::int64_t bytes) {
  platform::ScratchFolder folder;
  make_jobs();
  platform::TestDos dos;
  platform::ScopedDos in_use(dos);
  orvel::ConversionJob job;
  orvel::ScreenStatus status;
  for (auto _ : state) {
    orvel::init_job(job, orvel::RunMode::command_file);
    orvel::read_command_file(job, command_file);
    if (job.mds_kind == orvel::MdsKind::rom) orvel::prepare_rom_run(job);
    orvel::convert_job(job, status);
    dos.clear_console();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void ram_job(benchmark::State& state) { convert(state, "RAMJOB", 127 * 2016); }
void rom_job(benchmark::State& state) { convert(state, "ROMJOB", 63 * 2064); }
BENCHMARK(ram_job)->Unit(benchmark::kMillisecond);
BENCHMARK(rom_job)->Unit(benchmark::kMillisecond);

}  // namespace
