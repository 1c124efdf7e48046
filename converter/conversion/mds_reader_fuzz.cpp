// Fuzz target: any bytes as an MDS file read back into the job. The reader must
// stay inside the text and either refuse it or leave a job within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "converter/conversion/mds_reader.h"
#include "converter/job/conversion_job.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvel::mds::decode_file(text);
  static orvel::ConversionJob job;
  orvel::init_job(job, orvel::RunMode::interactive);
  if (!orvel::decode_mds_into_job(job, text)) return 0;
  if (job.component_count > orvel::component_table_size) std::abort();
  if (job.mds_kind == orvel::MdsKind::rom &&
      !orvel::mds::legal_directory_number(job.rom_size_kb, job.directory_number))
    std::abort();
  for (int index = 0; index < job.component_count; ++index) {
    const orvel::ComponentEntry& entry = job.components[index];
    if (entry.dev_name_length <= 0 || entry.dev_name_length > orvel::dev_name_max) std::abort();
  }
  return 0;
}
