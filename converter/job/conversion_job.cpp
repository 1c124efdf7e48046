/*
 * Sets up a conversion job, maintains its component table and derives its capacity limits.
 */
#include "converter/job/conversion_job.h"

namespace orvel {

void init_job(ConversionJob& job, RunMode mode) {
  job = ConversionJob{};
  job.run_mode = mode;
  job.ram_units = 2;
  job.rom_size_kb = 0;
  job.directory_bytes = static_cast<std::uint16_t>(job.ram_units * 1024);
}

void clear_entry(ConversionJob& job, int index) {
  job.components[static_cast<std::size_t>(index)] = ComponentEntry{};
}

void recount_components(ConversionJob& job) {
  int count = component_table_size;
  while (count > 0 && !job.components[static_cast<std::size_t>(count - 1)].in_use()) --count;
  job.component_count = count;
}

// One paragraph goes to the header: 512 bytes allow 31 files, 2048 allow 127.
int component_file_limit(const ConversionJob& job) { return job.directory_bytes / paragraph_bytes - 1; }

std::uint16_t directory_bytes_for_rom(int rom_size_kb) { return mds::rom_directory_bytes(rom_size_kb); }

int ram_space_paras(const ConversionJob& job) {
  // Counted in paragraphs: 2 units with a 2048-byte directory leave 16384 - 160 - 128 = 16096.
  return job.ram_units * 8192 - 160 - job.directory_bytes / 16;
}

}  // namespace orvel
