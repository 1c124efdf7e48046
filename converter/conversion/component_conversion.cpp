#include "converter/conversion/component_conversion.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "converter/conversion/basic_compiler_port.h"
#include "converter/conversion/mds_writer.h"
#include "converter/conversion/read_fully.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/names.h"
#include "formats/basic_program_files.h"
#include "formats/mds_layout.h"
#include "platform/dos_runner/exe_file.h"
#include "platform/same_file.h"

namespace orvel {
namespace {

using platform::dos;
using platform::Handle;
using platform::SeekFrom;

// The development-system EXE form: a 512-byte header, no relocations, CS 0.
constexpr std::size_t exe_header_bytes = 512;
// The header states its own length in 16-byte paragraphs, so 512 bytes must stand there as 32.
constexpr std::uint16_t exe_header_paras = exe_header_bytes / paragraph_bytes;

// Reads from the current position, so the input must be freshly opened. A file of 511 bytes fails
// on the short read; one of exactly 512 bytes can pass, with nothing after the header. The
// position is left behind the header, and write_records seeks again before it copies.
bool exe_header_is_valid(Handle input) {
  std::array<std::uint8_t, exe_header_bytes> header{};
  auto got = read_fully(input, header.data(), header.size());
  if (!got || *got != header.size()) return false;
  using kit::dos::ExeHeader;
  const auto word = [&header](std::size_t offset) { return mds::get_word(&header[offset]); };
  return word(offsetof(ExeHeader, signature)) == kit::dos::exe_signature &&
         word(offsetof(ExeHeader, relocation_count)) == 0 &&
         word(offsetof(ExeHeader, header_paragraphs)) == exe_header_paras &&
         word(offsetof(ExeHeader, initial_cs)) == 0;
}

// For a ROM the code depends on the size chosen, while a RAM job has a single code.
std::int16_t fit_error(const ConversionJob& job) {
  return job.mds_kind == MdsKind::rom ? rom_fit_error(job.rom_size_kb)
                                      : static_cast<std::int16_t>(errors::too_big_for_ram);
}

// Room left for the entry. The sum is taken without a 16-bit wrap: a large
// allocation must not come out as a small one and pass.
bool fits(const ConversionJob& job, std::uint32_t paragraphs) {
  // One KB is 64 paragraphs, so a 32 KB ROM gives a limit of 2048 (800h). The ROM directory is
  // already part of paras_used when the first component arrives.
  const std::uint32_t limit = job.mds_kind == MdsKind::rom
                                  ? job.rom_size_kb * 64u
                                  : static_cast<std::uint32_t>(ram_space_paras(job));
  return job.paras_used + paragraphs <= limit;
}

class EntryConversion {
 public:
  EntryConversion(ConversionJob& job, int index, Handle output, const RunFiles& run_files,
                  std::uint32_t& after_last_good)
      : job_(job), index_(index), entry_(job.components[index]), output_(output), run_files_(run_files),
        after_last_good_(after_last_good) {}

  bool run();

 private:
  bool fail(std::int16_t code) {
    close_input();
    entry_.error_code = code;
    return false;
  }
  void close_input() {
    if (job_.cleanup.component_input) dos().close(*job_.cleanup.component_input);
    job_.cleanup.component_input.reset();
  }
  bool open_input(std::string_view name, platform::Access access) {
    auto handle = dos().open(name, access);
    if (handle) job_.cleanup.component_input = *handle;
    return handle.has_value();
  }
  Handle input() const { return *job_.cleanup.component_input; }
  std::optional<std::uint32_t> input_length() { return dos().seek(input(), 0, SeekFrom::end); }
  std::optional<std::int16_t> unreadable_kind();
  bool announced_empty_but_is_not();
  bool compile_basic();
  bool write_records(std::uint32_t contents_offset);

  ConversionJob& job_;
  int index_;
  ComponentEntry& entry_;
  Handle output_;
  const RunFiles& run_files_;
  std::uint32_t& after_last_good_;
};

bool EntryConversion::run() {
  entry_.attempted = 1;
  const std::string dev_name(entry_.dev_name.view());
  if (!is_legal_file_name(dev_name)) return fail(errors::illegal_file_name);
  if (!open_input(dev_name, platform::Access::read)) return fail(errors::file_not_found);
  if (run_files_.contains(input())) return fail(errors::illegal_file_name);
  if (auto refusal = unreadable_kind()) return fail(*refusal);
  if (entry_.file_type == file_type_basic) return compile_basic();

  const bool exe_form = classify_by_extension(dev_name) == file_type_program;
  if (exe_form && !exe_header_is_valid(input())) return fail(errors::illegal_exe_format);
  auto length = input_length();
  if (!length) return fail(errors::read_failed);
  if (entry_.file_type != file_type_data && *length == 0) return fail(errors::program_length_zero);
  if (*length == 0 && announced_empty_but_is_not()) return fail(errors::read_failed);
  if (exe_form && *length < exe_header_bytes) return fail(errors::illegal_exe_format);  // shrunk since its header was read
  entry_.actual_size = exe_form ? *length - exe_header_bytes : *length;

  std::uint32_t paragraphs = paragraphs_for(entry_.actual_size);
  // A data file of a RAM MDS file keeps the sizes the user gave it.
  const bool user_sizes = entry_.file_type == file_type_data && job_.mds_kind == MdsKind::ram;
  if (user_sizes) paragraphs = entry_.allocated_paras;
  if (paragraphs > 0xFFFF || !fits(job_, paragraphs)) return fail(fit_error(job_));
  entry_.allocated_paras = static_cast<std::uint16_t>(paragraphs);
  return write_records(exe_form ? exe_header_bytes : 0);
}

// The contents are carried by the length the file's status gives, which only a
// regular file has: a device or a FIFO reads as empty or without end and cannot be
// carried; a file of more than 4 GiB is longer than a DOS length can say, and far
// too large for the handheld. The facts come from the open, at no further cost.
std::optional<std::int16_t> EntryConversion::unreadable_kind() {
  const auto opened = dos().opened_file(input());
  if (!opened) return std::nullopt;
  if (!opened->regular) return errors::read_failed;
  if (opened->length > 0xFFFFFFFFu) return fit_error(job_);
  return std::nullopt;
}

// Some files report a length of 0 and still give bytes (those of /proc); carried by
// their length they would come out empty. Only an empty file pays for the look.
bool EntryConversion::announced_empty_but_is_not() {
  std::uint8_t probe = 0;
  auto got = dos().read(input(), &probe, 1);
  return !got || *got != 0;
}

// Closes the source first, because the same cleanup slot is needed for the compiled file.
bool EntryConversion::compile_basic() {
  close_input();
  const std::string dev_name(entry_.dev_name.view());
  const std::string compiled = build_name(dev_name, Extension::bht);
  // Every way out leaves no NAME.BHT behind, a fatal exit included.
  job_.cleanup.compiled_program = compiled;
  auto remove_compiled = [&] {
    dos().remove(compiled);
    job_.cleanup.compiled_program.clear();
  };
  // Closes the file before deleting it, since removing an open file can fail.
  auto discard = [&](std::int16_t code) {
    close_input();
    remove_compiled();
    return fail(code);
  };
  const int result = run_basic_compiler(dev_name, entry_.handheld_name.view());
  if (result != 0) return discard(basic_result_error(result));
  if (!open_input(compiled, platform::Access::read_write)) return fail(errors::create_failed);
  // Zero-filled, so a short name is followed by zeros when the full field is written.
  std::array<char, handheld_name_max> name{};
  const std::string_view handheld = entry_.handheld_name.view();
  std::copy(handheld.begin(), handheld.end(), name.begin());
  if (!dos().seek(input(), basic::compiled::program_name, SeekFrom::start) ||
      !dos().write(input(), name.data(), name.size()))
    return discard(errors::write_failed);
  auto length = input_length();
  if (!length) return discard(errors::read_failed);
  entry_.actual_size = *length;
  const std::uint32_t paragraphs = paragraphs_for(entry_.actual_size);
  if (paragraphs > 0xFFFF || !fits(job_, paragraphs)) return discard(fit_error(job_));
  entry_.allocated_paras = static_cast<std::uint16_t>(paragraphs);
  // The result is kept while the compiled file is removed, as that has to happen after success and
  // failure alike.
  const bool written = write_records(0);
  close_input();
  remove_compiled();
  return written;
}

// Expects allocated_paras to be set and checked. A RAM directory record precedes the contents,
// while a ROM entry is appended to its own file after them.
bool EntryConversion::write_records(std::uint32_t contents_offset) {
  const bool rom = job_.mds_kind == MdsKind::rom;
  // The writer leaves its code in the entry, and fail stores that same code again.
  if (!rom && !write_ram_directory_record(job_, index_, output_)) return fail(entry_.error_code);
  if (!dos().seek(input(), static_cast<std::int32_t>(contents_offset), SeekFrom::start))
    return fail(errors::read_failed);
  if (!write_contents_records(job_, index_, input(), output_)) return fail(entry_.error_code);
  job_.paras_used = static_cast<std::uint16_t>(job_.paras_used + entry_.allocated_paras);
  if (rom && !append_rom_directory_entry(job_, index_, *job_.cleanup.rom_directory_file)) {
    // Gives the paragraphs back, so that the next component does not find them taken.
    job_.paras_used = static_cast<std::uint16_t>(job_.paras_used - entry_.allocated_paras);
    return fail(entry_.error_code);
  }
  auto position = dos().seek(output_, 0, SeekFrom::current);
  // Fatal, because without this position a later failure could not be cut back correctly.
  if (!position) fatal_error(job_, errors::seek_failed);
  after_last_good_ = *position;
  close_input();
  job_.conversion_order.push_back(index_);
  return true;
}

}  // namespace

bool convert_entry(ConversionJob& job, int index, Handle output, const RunFiles& run_files,
                   std::uint32_t& after_last_good) {
  return EntryConversion(job, index, output, run_files, after_last_good).run();
}

// Expects a failed result: 0 would fall into the default case like an unknown code.
std::int16_t basic_result_error(int result) {
  switch (result) {
    case 2: return errors::file_not_found;
    case 3:
    case 4: return errors::create_failed;
    case 5: return errors::illegal_bas_format;
    case 6: return errors::program_length_zero;
    case 7:
    case 8: return errors::write_failed;
    case 9: return errors::basic_syntax_error;
    default: return errors::illegal_bas_format;
  }
}

// Output names end at the first empty one, and a file that does not exist yet has no identity to
// record. Handles not in use in this run are passed over.
RunFiles::RunFiles(const ConversionJob& job) {
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k)
    if (auto identity = platform::file_identity(job.output_names[k].view()); identity && identity->id)
      files_.push_back(*identity->id);
  for (const auto& handle : {job.cleanup.output_file, job.cleanup.rom_directory_file, job.cleanup.rom_image_file})
    if (handle)
      if (auto id = dos().file_id(*handle)) files_.push_back(*id);
}

bool RunFiles::contains(Handle input) const {
  auto id = dos().file_id(input);
  return id && std::find(files_.begin(), files_.end(), *id) != files_.end();
}

}  // namespace orvel
