// Fuzz target: any bytes as an MDS file read back into the job. The reader must
// stay inside the text and either refuse it or leave a job within its limits.
// A job it reads is then written again by the MDS writer as the conversion
// drives it (RAM: directory records, contents records of the sizes read, the end
// record; ROM: NAME.MDR and NAME.IMP, then the header, the directory and the
// contents split over the MDS files) and read once more: what the writer wrote,
// the reader must read back equal.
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

// The conversion's order: programs, handler programs and BASIC programs first,
// then data files, each group in table order.
std::vector<int> conversion_order(const orvel::ConversionJob& job) {
  std::vector<int> order;
  for (const bool data : {false, true})
    for (int i = 0; i < job.component_count; ++i)
      if ((job.components[i].file_type == orvel::file_type_data) == data) order.push_back(i);
  return order;
}

// The first of the ROM MDS files the writer makes of a ROM job, as the conversion
// driver makes them; the contents all zeros.
std::string write_rom(orvel::ConversionJob& job) {
  auto& dos = files();
  static const char* const names[] = {"OUT1.MDS", "OUT2.MDS", "OUT3.MDS", "OUT4.MDS"};
  for (const char* name : {"IN.DAT", "OUT.MDR", "OUT.IMP", names[0], names[1], names[2], names[3]}) dos.remove(name);
  std::uint32_t largest = 0;
  for (int i = 0; i < job.component_count; ++i) largest = std::max(largest, job.components[i].actual_size);
  dos.put_file("IN.DAT", std::vector<std::uint8_t>(largest, 0));
  job.cleanup.rom_directory_file = dos.create("OUT.MDR");
  job.cleanup.rom_image_file = dos.create("OUT.IMP");
  require(job.cleanup.rom_directory_file && job.cleanup.rom_image_file);
  job.conversion_order = conversion_order(job);
  job.paras_used = static_cast<std::uint16_t>((job.directory_bytes + 15) / 16);
  bool data_started = false;
  for (const int i : job.conversion_order) {
    if (job.components[i].file_type == orvel::file_type_data && !data_started) {
      job.data_start_paras = job.paras_used;
      data_started = true;
    }
    const auto in = dos.open("IN.DAT", platform::Access::read);
    require(in && orvel::write_contents_records(job, i, *in, *job.cleanup.rom_image_file));
    dos.close(*in);
    job.paras_used = static_cast<std::uint16_t>(job.paras_used + job.components[i].allocated_paras);
    require(orvel::append_rom_directory_entry(job, i, *job.cleanup.rom_directory_file));
  }
  if (!data_started) job.data_start_paras = job.paras_used;
  job.output_count = (job.paras_used + 0x7FF) / 0x800;
  for (int k = 0; k < job.output_count; ++k) job.temp_output_names[k] = names[k];
  const auto first = dos.create(names[0]);
  require(first.has_value());
  const platform::Handle last = orvel::finish_rom_files(job, *first);
  orvel::write_end_record(job, last);
  dos.close(last);
  dos.close(*job.cleanup.rom_directory_file);
  dos.close(*job.cleanup.rom_image_file);
  job.cleanup = {};
  const std::vector<std::uint8_t>& bytes = *dos.file(names[0]);
  return std::string(bytes.begin(), bytes.end());
}

// What the converter hands the writer: handheld names of letters and digits that
// begin with a letter (the conversion refuses others first); in RAM programs of as
// many paragraphs as their records (a read file whose last record of a program
// was empty cannot be written the same), in ROM every file in the paragraphs of
// its contents, no empty program, all within the ROM, and output file names as
// the converter makes them.
bool writable(const orvel::ConversionJob& job) {
  std::uint32_t used = (job.directory_bytes + 15) / 16;
  for (int i = 0; i < job.component_count; ++i) {
    const orvel::ComponentEntry& e = job.components[i];
    const int name = orvel::check_handheld_name(job, i);
    if (name != orvel::name_ok && name != orvel::name_duplicate) return false;
    if (job.mds_kind == orvel::MdsKind::ram && e.file_type != orvel::file_type_data &&
        e.allocated_paras != (e.actual_size + 15) / 16)
      return false;
    // A ROM holds each file in the paragraphs of its contents.
    if (job.mds_kind == orvel::MdsKind::rom && e.allocated_paras != (e.actual_size + 15) / 16) return false;
    if (job.mds_kind == orvel::MdsKind::rom && e.file_type != orvel::file_type_data && e.actual_size == 0) return false;
    used += e.allocated_paras;
  }
  // Output names come through the name builder with the extension MDS and pass
  // the legal-name check (so none ends with a "*" that would run into a "**").
  for (int k = 1; k < orvel::output_file_max; ++k) {
    const std::string_view name = job.output_names[k].view();
    if (!name.empty() && (orvel::build_name(name, orvel::Extension::mds) != name || !orvel::is_legal_file_name(name)))
      return false;
  }
  return job.mds_kind == orvel::MdsKind::ram || used <= job.rom_size_kb * 64u;
}

// `again` holds the components in the order they were written.
void require_read_back(const orvel::ConversionJob& first, const orvel::ConversionJob& again,
                       const std::vector<int>& written_order) {
  require(again.mds_kind == first.mds_kind && again.component_count == first.component_count);
  if (first.mds_kind == orvel::MdsKind::rom) {
    require(again.rom_size_kb == first.rom_size_kb && again.directory_number == first.directory_number);
    for (int k = 1; k < first.output_count; ++k) require(again.output_names[k].view() == first.output_names[k].view());
  }
  for (int i = 0; i < first.component_count; ++i) {
    const orvel::ComponentEntry &a = first.components[written_order[static_cast<std::size_t>(i)]],
                                &b = again.components[i];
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
  if (job.component_count == 0 || !writable(job)) return 0;
  const bool rom = job.mds_kind == orvel::MdsKind::rom;
  std::vector<int> order(static_cast<std::size_t>(job.component_count));
  for (int i = 0; i < job.component_count; ++i) order[static_cast<std::size_t>(i)] = i;
  const std::string written = rom ? write_rom(job) : write_ram(job);
  if (rom) order = job.conversion_order;
  orvel::init_job(again, orvel::RunMode::interactive);
  require(orvel::decode_mds_into_job(again, written));
  require_read_back(job, again, order);
  return 0;
}
