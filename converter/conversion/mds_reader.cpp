#include "converter/conversion/mds_reader.h"

#include <string>

#include "converter/conversion/read_fully.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/names.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace orvel {
namespace {

using platform::dos;

// Far more than the largest MDS file the converter writes (a full RAM file is
// about 740 KB); anything larger is not one of ours.
constexpr std::uint32_t largest_mds_file = 4u << 20;

constexpr std::size_t type_at = 7;  // record type: characters 8-9 of the first line

bool is_file_type(char type) {
  return type == file_type_program || type == file_type_handler || type == file_type_data ||
         type == file_type_basic;
}

// Fills the names and type of entry `index`; false for an impossible entry.
bool fill_entry(ComponentEntry& entry, std::string_view handheld_name, char file_type,
                const std::vector<std::string>& trailer_names) {
  if (!is_file_type(file_type) || handheld_name.empty()) return false;
  entry.handheld_name = handheld_name;
  entry.file_type = file_type;
  if (trailer_names.empty()) {
    entry.set_dev_name(build_name(handheld_name, static_cast<Extension>(file_type)));
  } else {
    const std::string& name = trailer_names.front();
    // A NUL would end the name where the job holds it (and an entry whose name
    // is empty there counts as unused).
    if (name.empty() || name.size() > dev_name_max || name.find('\0') != std::string::npos) return false;
    entry.set_dev_name(name);
  }
  return true;
}

class MdsText {
 public:
  explicit MdsText(std::string_view text) : decoder_(text) {}
  // The next record, or false at the end of the text or on a malformed line.
  bool next() { return decoder_.next(record_) == mds::DecodeStatus::record; }
  bool malformed() const { return decoder_.status() == mds::DecodeStatus::malformed; }
  const mds::Record& record() const { return record_; }

 private:
  mds::RecordDecoder decoder_;
  mds::Record record_;
};

bool decode_ram(ConversionJob& job, std::string_view text) {
  MdsText mds(text);
  if (!mds.next()) return false;
  int index = 0;
  for (;;) {
    const mds::Record& record = mds.record();
    if (record.type == mds::kEndRecord) break;
    if (record.type != mds::kDirectoryRecord || record.length != mds::RamDirectoryEntry::kSize)
      return false;
    if (index == component_table_size) break;
    const auto directory = mds::RamDirectoryEntry::decode(record.data.data());
    ComponentEntry& entry = job.components[index++];
    if (!fill_entry(entry, directory.handheld_name, directory.file_type, record.trailer_names))
      return false;
    entry.allocated_paras = directory.allocated_paras;
    entry.increment_paras = directory.increment_paras;
    // Skip the contents records. A data file is walked to the next directory
    // or end record; a program takes exactly allocated_paras records, of which
    // only the last may be short (none at all for an empty program).
    bool more = mds.next();
    if (entry.file_type == file_type_data) {
      while (more && mds.record().type == mds::kDataRecord) {
        entry.actual_size += mds.record().length;
        more = mds.next();
      }
    } else {
      for (unsigned n = 0; n < directory.allocated_paras; ++n) {
        if (!more || mds.record().type != mds::kDataRecord) return false;
        entry.actual_size = n * 16u + mds.record().length;
        more = mds.next();
      }
    }
    if (!more) {
      if (mds.malformed()) return false;
      break;  // the text ends without an end record
    }
  }
  job.mds_kind = MdsKind::ram;
  job.directory_bytes = static_cast<std::uint16_t>(job.ram_units * 1024);
  return true;
}

bool decode_rom(ConversionJob& job, std::string_view text) {
  MdsText mds(text);
  if (!mds.next()) return false;
  const mds::Record& header = mds.record();
  if (header.length != mds::RomHeader::kSize || !mds::RomHeader::has_signature(header.data.data()))
    return false;
  const auto geometry = mds::RomHeader::decode(header.data.data());
  const int from_area = geometry.contents_paragraph - mds::kRomAreaSegment;
  if (from_area < 0) return false;
  const int directory_number = from_area / mds::kParasPer32Kb + 1;
  const int rom_size_kb =
      (geometry.rom_end_paragraph - mds::rom_base_paragraph(directory_number)) / 64;
  // A header whose geometry names no ROM the handheld can hold is not ours.
  if (!mds::legal_directory_number(rom_size_kb, directory_number)) return false;
  job.rom_size_kb = static_cast<std::uint16_t>(rom_size_kb);
  job.directory_number = static_cast<std::uint16_t>(directory_number);
  job.directory_bytes = static_cast<std::uint16_t>(directory_bytes_for_rom(rom_size_kb));
  if (rom_size_kb >= 64) {
    int k = 1;
    for (const std::string& name : header.trailer_names) {
      if (k == output_file_max) break;
      if (name.size() > output_name_max) return false;
      job.output_names[k++] = name;
    }
  }
  const int slots = component_file_limit(job);
  for (int slot = 0; slot < slots; ++slot) {
    if (!mds.next()) return false;
    const mds::Record& record = mds.record();
    if (record.length != mds::RomDirectoryEntry::kSize) return false;
    if (record.data[0] == 0) break;
    const auto directory = mds::RomDirectoryEntry::decode(record.data.data());
    ComponentEntry& entry = job.components[slot];
    if (!fill_entry(entry, directory.handheld_name, directory.file_type, record.trailer_names))
      return false;
    entry.allocated_paras = directory.allocated_paras;
    entry.actual_size = directory.actual_size;
  }
  job.mds_kind = MdsKind::rom;
  return true;
}

}  // namespace

bool decode_mds_into_job(ConversionJob& job, std::string_view text) {
  for (int index = 0; index < component_table_size; ++index) clear_entry(job, index);
  job.component_count = 0;
  if (text.size() < mds::kFullRecordLine) return false;
  const bool ram = text.substr(type_at, 2) == "03";
  if (!(ram ? decode_ram(job, text) : decode_rom(job, text))) return false;
  while (job.component_count < component_table_size && job.components[job.component_count].in_use())
    ++job.component_count;
  return true;
}

MdsReadResult read_mds_file(ConversionJob& job) {
  for (int index = 0; index < component_table_size; ++index) clear_entry(job, index);
  const std::string name(job.output_names[0].view());
  auto length = platform::file_length(name);
  if (!length) {
    // A new job; the name must be one that can be written at the end of the run.
    auto created = dos().create(name);
    if (!created) fatal_error(job, errors::unable_to_create_file, name);
    dos().close(*created);
    dos().remove(name);
    return MdsReadResult::new_job;
  }
  if (*length == 0) {
    dos().remove(name);
    return MdsReadResult::new_job;
  }
  if (*length > largest_mds_file) fatal_error(job, errors::illegal_mds_format, name);
  auto handle = dos().open(name, platform::Access::read);
  if (!handle) fatal_error(job, errors::illegal_mds_format, name);
  std::string text(*length, '\0');
  // A file that could not be read to its end is not taken for a shorter job.
  auto got = read_fully(*handle, text.data(), text.size());
  dos().close(*handle);
  text.resize(got.value_or(0));
  if (!decode_mds_into_job(job, text)) fatal_error(job, errors::illegal_mds_format, name);
  return MdsReadResult::loaded;
}

}  // namespace orvel
