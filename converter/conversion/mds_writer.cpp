/*
 * Turns component contents and directory entries into MDS output. RAM records go straight to the
 * output handle, while a ROM run collects contents records in one temporary file and raw directory
 * entries in another, which finish_rom_files joins behind a header. For a ROM component the
 * contents come first: they set data_sum, and paras_used must have grown by allocated_paras before
 * the directory entry is appended. Component failures are returned through error_code; failures in
 * the end record and the assembly are fatal.
 */
#include "converter/conversion/mds_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "converter/conversion/read_fully.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/names.h"
#include "formats/mds_layout.h"
#include "formats/mds_record.h"

namespace orvel {
namespace {

using platform::dos;
using platform::Handle;

// Input is read in blocks of this many bytes (a multiple of 16, so only the
// last group of a file can be short); the records of one block are written at once.
constexpr std::size_t input_block = 16 * 1024;
constexpr std::size_t records_per_block = input_block / mds::kRecordDataBytes;
// Holds the text of one input block: 16384 bytes make 1024 records of 16 bytes.
constexpr std::size_t text_block = records_per_block * mds::kFullRecordLine;

constexpr std::uint16_t rom_window_mask = 0x7FFF;  // one ROM MDS file: addresses 0000h-7FFFh

// Returns false so that a caller can record the code and leave in one statement.
bool fail(ConversionJob& job, int index, int code) {
  job.components[index].error_code = static_cast<std::int16_t>(code);
  return false;
}

}  // namespace

bool write_ram_directory_record(ConversionJob& job, int index, Handle output) {
  const ComponentEntry& entry = job.components[index];
  const mds::RamDirectoryEntry directory{std::string(entry.handheld_name.view()), entry.file_type,
                                         entry.allocated_paras, entry.increment_paras};
  const auto bytes = directory.encode();
  // Room for the record, the two-character mark, the longest dev_name and CR LF.
  char line[mds::record_chars(mds::RamDirectoryEntry::kSize) + 2 + dev_name_max + 2];
  char* end = mds::encode_record(line, mds::kDirectoryRecord, 0, bytes.data(), bytes.size());
  end = mds::append_trailer_name(end, entry.dev_name.view().substr(0, entry.dev_name_length));
  end = mds::end_line(end);
  if (!dos().write(output, line, static_cast<std::size_t>(end - line)))
    return fail(job, index, errors::write_failed);
  return true;
}

bool write_contents_records(ConversionJob& job, int index, Handle input, Handle output) {
  ComponentEntry& entry = job.components[index];
  const bool rom = job.mds_kind == MdsKind::rom;
  // The product is computed as int before masking, so it does not wrap at 64 KB: paras_used 2050
  // gives 32800 (8020h), which becomes address 0020h of the second file.
  auto address = rom ? static_cast<std::uint16_t>(job.paras_used * paragraph_bytes & rom_window_mask)
                     : std::uint16_t{0};
  // One block of input and its records, kept for the whole run.
  static std::vector<std::uint8_t> data(input_block);
  static std::vector<char> text(text_block);
  // An empty component skips the loop, writes no records and gets data_sum 0.
  std::uint32_t remaining = entry.actual_size;
  unsigned sum = 0;
  while (remaining > 0) {
    const std::size_t wanted = std::min<std::size_t>(remaining, input_block);
    auto got = read_fully(input, data.data(), wanted);
    // A file shorter than actual_size counts as a read error, since the directory would otherwise
    // promise bytes that are not there.
    if (!got || *got != wanted) return fail(job, index, errors::read_failed);
    remaining -= static_cast<std::uint32_t>(wanted);
    // The sum takes the whole words of the contents only: the odd last byte and
    // the padding of a ROM's last record are not counted. Records start at even
    // offsets, so the block's words are its records' words.
    sum += mds::sum_words(data.data(), wanted);
    std::size_t length = wanted;
    if (rom && length % mds::kRecordDataBytes != 0) {
      // ROM records are always full: the last one is padded with zeros.
      const std::size_t padded = length + mds::kRecordDataBytes - length % mds::kRecordDataBytes;
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(length), data.begin() + static_cast<std::ptrdiff_t>(padded), 0);
      length = padded;
    }
    char* const end = mds::encode_data_lines(text.data(), address, data.data(), length,
                                             rom ? rom_window_mask : std::uint16_t{0xFFFF});
    if (!dos().write(output, text.data(), static_cast<std::size_t>(end - text.data())))
      return fail(job, index, errors::write_failed);
  }
  // Keeps the sum modulo 65536; overflow of the wider unsigned sum does not change these low 16
  // bits.
  entry.data_sum = static_cast<std::uint16_t>(sum);
  return true;
}

// The start paragraph is found by stepping back from the end: with paras_used 50 after a component
// of 10 paragraphs, its contents begin 40 paragraphs above the ROM base.
bool append_rom_directory_entry(ConversionJob& job, int index, Handle directory_file) {
  const ComponentEntry& entry = job.components[index];
  const mds::RomDirectoryEntry directory{
      std::string(entry.handheld_name.view()),
      entry.file_type,
      entry.allocated_paras,
      static_cast<std::uint16_t>(mds::rom_base_paragraph(job.directory_number) + job.paras_used -
                                 entry.allocated_paras),
      entry.actual_size,
      entry.data_sum};
  const auto bytes = directory.encode();
  if (!dos().write(directory_file, bytes.data(), bytes.size()))
    return fail(job, index, errors::write_failed);
  return true;
}

void write_end_record(ConversionJob& job, Handle output) {
  if (!dos().write(output, mds::kEndRecordText)) fatal_error(job, errors::write_failed);
}

namespace {

void write_or_die(ConversionJob& job, Handle output, const char* text, std::size_t count) {
  if (!dos().write(output, text, count)) fatal_error(job, errors::write_failed);
}

// Copies up to `records` records of NAME.IMP to the output.
void copy_image_records(ConversionJob& job, Handle image, Handle output, std::size_t records) {
  // Counting in bytes works because ROM records are padded to full length, so each line in the
  // image has the same size. The read position stays in the handle, and the next call continues
  // where this one stopped.
  static std::vector<char> buffer(text_block);
  std::size_t left = records * mds::kFullRecordLine;
  while (left > 0) {
    auto got = dos().read(image, buffer.data(), std::min(left, buffer.size()));
    if (!got) fatal_error(job, errors::read_failed);
    // The image may end before the requested count; the output file is then simply shorter.
    if (*got == 0) return;
    write_or_die(job, output, buffer.data(), *got);
    left -= *got;
  }
}

}  // namespace

Handle finish_rom_files(ConversionJob& job, Handle output) {
  // Both handles must already be in the clean-up registry, as they are dereferenced without a
  // test.
  const Handle directory_file = *job.cleanup.rom_directory_file;
  const Handle image = *job.cleanup.rom_image_file;
  // Their last records are stored first: a full disk is a failed write of NAME.IMP
  // or NAME.MDR, not a failed read of them.
  if (!dos().commit(directory_file) || !dos().commit(image)) fatal_error(job, errors::write_failed);
  if (!dos().seek(directory_file, 0, platform::SeekFrom::start) ||
      !dos().seek(image, 0, platform::SeekFrom::start))
    fatal_error(job, errors::read_failed);

  // The directory is small: at most 63 entries of 16 bytes.
  std::vector<std::uint8_t> entries(job.directory_bytes);
  auto got = read_fully(directory_file, entries.data(), entries.size());
  if (!got) fatal_error(job, errors::read_failed);
  // Drops a partial entry at the end: 40 bytes read leave 32, two entries.
  entries.resize(*got - *got % mds::RomDirectoryEntry::kSize);
  const auto slots = static_cast<std::size_t>(component_file_limit(job));
  // The smallest of the three counts keeps the loop below inside both entries and
  // conversion_order. Slot n takes its name from conversion_order[n], so entries must have been
  // appended in that order.
  const std::size_t used = std::min({entries.size() / mds::RomDirectoryEntry::kSize, slots,
                                     job.conversion_order.size()});

  const std::uint16_t base = mds::rom_base_paragraph(job.directory_number);
  // These fields are paragraph numbers; a kilobyte is 64 paragraphs, so a 32 KB ROM ends at base +
  // 2048.
  const mds::RomHeader header{
      static_cast<std::uint16_t>(base + job.directory_bytes / paragraph_bytes),
      static_cast<std::uint16_t>(base + job.data_start_paras),
      static_cast<std::uint16_t>(base + job.paras_used),
      static_cast<std::uint16_t>(base + job.rom_size_kb * 64)};
  const auto header_bytes =
      header.encode(mds::sum_words(entries.data(), used * mds::RomDirectoryEntry::kSize));

  std::string text;
  char line[mds::kFullRecordLine + (2 + output_name_max) * output_file_max];
  char* end = mds::encode_record(line, mds::kDataRecord, 0, header_bytes.data(), header_bytes.size());
  // Starts at 1 because the first file carries the names of its successors; a single output file
  // gets no names.
  for (int k = 1; k < job.output_count; ++k)
    end = mds::append_trailer_name(end, job.output_names[k].view());
  text.append(line, mds::end_line(end));

  const std::uint8_t zeros[mds::RomDirectoryEntry::kSize] = {};
  for (std::size_t slot = 0; slot < slots; ++slot) {
    // The header occupies paragraph 0, so slot 0 lies at 0010h and, in a 512-byte directory, the
    // last slot 30 at 01F0h.
    const auto address = static_cast<std::uint16_t>((slot + 1) * paragraph_bytes);
    if (slot < used) {
      const ComponentEntry& entry = job.components[job.conversion_order[slot]];
      end = mds::encode_record(line, mds::kDataRecord, address,
                               &entries[slot * mds::RomDirectoryEntry::kSize],
                               mds::RomDirectoryEntry::kSize);
      end = mds::append_trailer_name(end, entry.dev_name.view().substr(0, entry.dev_name_length));
    } else {
      // Unused slots are written as zeros so that the directory fills its whole space ahead of the
      // contents.
      end = mds::encode_record(line, mds::kDataRecord, address, zeros, sizeof zeros);
    }
    text.append(line, mds::end_line(end));
  }
  write_or_die(job, output, text.data(), text.size());

  constexpr std::size_t records_per_file = 0x8000 / mds::kRecordDataBytes;
  // The first file gives up the directory's space: with 512 bytes it takes 2016 contents records,
  // the later ones up to 2048.
  copy_image_records(job, image, output, (0x8000 - job.directory_bytes) / mds::kRecordDataBytes);
  for (int k = 1; k < job.output_count; ++k) {
    write_end_record(job, output);
    // Cleared before the close, so a fatal exit from here on does not close the same handle again.
    job.cleanup.output_file.reset();
    if (!dos().close(output)) fatal_error(job, errors::write_failed);
    const std::string_view name = job.temp_output_names[k].view();
    auto next = dos().create(name);
    if (!next) fatal_error(job, errors::unable_to_create_file, name);
    output = *next;
    job.cleanup.output_file = output;
    copy_image_records(job, image, output, records_per_file);
  }
  return output;
}

}  // namespace orvel
