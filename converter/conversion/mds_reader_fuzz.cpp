// Fuzz target: any bytes as an MDS file read back into the job. The reader must
// stay inside the text and either refuse it or leave a job within its limits.
// A RAM job it reads is then written again by the MDS writer (directory records,
// contents records of the sizes read, the end record) and read once more: what
// the writer wrote, the reader must read back equal.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter/basic/memory_dos.h"
#include "converter/conversion/mds_reader.h"
#include "converter/conversion/mds_writer.h"
#include "converter/job/conversion_job.h"
#include "converter/job/names.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

orvel::basic::MemoryDos& files() {
  static orvel::basic::MemoryDos dos(4 << 20);
  static platform::ScopedDos in_use(dos);
  return dos;
}

std::string capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The text the MDS writer makes of a RAM job, the contents all zeros.
std::string write_ram(orvel::ConversionJob& job) {
  auto& dos = files();
  std::uint32_t largest = 0;
  for (int i = 0; i < job.component_count; ++i) largest = std::max(largest, job.components[i].actual_size);
  dos.put_file("IN.DAT", std::vector<std::uint8_t>(largest, 0));
  dos.remove("OUT.MDS");
  const auto out = dos.create("OUT.MDS");
  require(out.has_value());
  for (int i = 0; i < job.component_count; ++i) {
    const auto in = dos.open("IN.DAT", platform::Access::read);
    require(in && orvel::write_ram_directory_record(job, i, *out) && orvel::write_contents_records(job, i, *in, *out));
    dos.close(*in);
  }
  orvel::write_end_record(job, *out);
  dos.close(*out);
  const std::vector<std::uint8_t>& bytes = *dos.file("OUT.MDS");
  return std::string(bytes.begin(), bytes.end());
}

// What the converter hands the writer: handheld names of letters and digits that
// begin with a letter (the conversion refuses others first), and programs of as
// many paragraphs as their records (a read file whose last record of a program
// was empty cannot be written the same).
bool writable(const orvel::ConversionJob& job) {
  for (int i = 0; i < job.component_count; ++i) {
    const orvel::ComponentEntry& e = job.components[i];
    const int name = orvel::check_handheld_name(job, i);
    if (name != orvel::name_ok && name != orvel::name_duplicate) return false;
    if (e.file_type != orvel::file_type_data && e.allocated_paras != (e.actual_size + 15) / 16) return false;
  }
  return true;
}

void require_read_back(const orvel::ConversionJob& first, const orvel::ConversionJob& again) {
  require(again.mds_kind == orvel::MdsKind::ram && again.component_count == first.component_count);
  for (int i = 0; i < first.component_count; ++i) {
    const orvel::ComponentEntry &a = first.components[i], &b = again.components[i];
    require(capitals(a.handheld_name.view()) == b.handheld_name.view());
    require(a.file_type == b.file_type && a.allocated_paras == b.allocated_paras &&
            a.increment_paras == b.increment_paras && a.actual_size == b.actual_size);
    require(a.dev_name.view().substr(0, a.dev_name_length) == b.dev_name.view().substr(0, b.dev_name_length));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvel::mds::decode_file(text);
  static orvel::ConversionJob job, again;
  orvel::init_job(job, orvel::RunMode::interactive);
  if (!orvel::decode_mds_into_job(job, text)) return 0;
  require(job.component_count <= orvel::component_table_size);
  if (job.mds_kind == orvel::MdsKind::rom)
    require(orvel::mds::legal_directory_number(job.rom_size_kb, job.directory_number));
  for (int index = 0; index < job.component_count; ++index) {
    const orvel::ComponentEntry& entry = job.components[index];
    require(entry.dev_name_length > 0 && entry.dev_name_length <= orvel::dev_name_max);
  }
  // The writer writes no directory at all for an empty job.
  if (job.mds_kind != orvel::MdsKind::ram || job.component_count == 0 || !writable(job)) return 0;
  const std::string written = write_ram(job);
  orvel::init_job(again, orvel::RunMode::interactive);
  require(orvel::decode_mds_into_job(again, written));
  require_read_back(job, again);
  return 0;
}
