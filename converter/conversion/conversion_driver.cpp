#include "converter/conversion/conversion_driver.h"

#include <string>
#include <vector>

#include "converter/cmdfile/command_file.h"
#include "converter/conversion/component_conversion.h"
#include "converter/conversion/listing.h"
#include "converter/conversion/mds_writer.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/job/names.h"

namespace orvel {
namespace {

using platform::dos;
using platform::Handle;

bool file_exists(std::string_view name) { return platform::file_length(name).has_value(); }

// Gives `temporary` the name `final_name`, or removes it when it is empty.
// With `replace`, whatever stands under the final name is deleted first.
// False when the temporary could not take its name and is still there.
bool settle(std::string_view temporary, std::string_view final_name, bool replace) {
  auto length = platform::file_length(temporary);
  // A temporary that was never created counts as settled, so unused output names need no special
  // case.
  if (!length) return true;
  if (*length == 0) {
    dos().remove(temporary);
    return true;
  }
  // A DOS rename does not overwrite an existing file. Without replace, an old file still in place
  // therefore makes the rename fail, and both files survive.
  if (replace) dos().remove(final_name);
  return dos().rename(temporary, final_name);
}

void cut_back(ConversionJob& job, Handle output, std::uint32_t position) {
  // What is still buffered is stored first, so that a full disk is reported as the
  // failed write it is, not as a failed seek.
  if (!dos().commit(output)) fatal_error(job, errors::write_failed);
  if (!dos().seek(output, static_cast<std::int32_t>(position), platform::SeekFrom::start))
    fatal_error(job, errors::seek_failed);
  if (!dos().write(output, nullptr, 0)) fatal_error(job, errors::write_failed);
}

// Builds the name from the first output name, as create_rom_temp_file does, and closes the handle
// before the delete. The emptied slot keeps cleanup from closing it again.
void close_and_delete(ConversionJob& job, std::optional<Handle>& handle, Extension code) {
  if (handle) dos().close(*handle);
  handle.reset();
  dos().remove(build_name(job.output_names[0].view(), code));
}

// The previous outputs give way to the new ones. A break here would leave the
// run half done (an MDS file already moved to NAME.MBK and the new one not yet
// in its place), so breaks wait until every name is settled. A new output file
// is never put in place by deleting the old one: when the old one could not
// become NAME.MBK, both stay as they are and the name is reported.
std::optional<std::string> replace_previous_outputs(ConversionJob& job) {
  std::optional<std::string> unsettled;
  // Keeps only the first name that failed; later failures do not replace it.
  const auto note = [&unsettled](bool settled, std::string_view name) {
    if (!settled && !unsettled) unsettled = std::string(name);
  };
  dos().set_break_handler(nullptr);
  // With no new output file the old ones stay where they are, though maps and the listing are
  // still settled below.
  if (job.output_count > 0) {
    // Covers the names up to the first empty one, not just output_count of them: if a ROM run
    // fills two of four names, an old third file still becomes its NAME.MBK.
    for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k) {
      const std::string_view name = job.output_names[k].view();
      auto length = platform::file_length(name);
      if (!length) continue;
      // An empty old file is deleted, so it does not push out an existing backup.
      if (*length == 0) {
        dos().remove(name);
      } else {
        const std::string backup = build_name(name, Extension::mbk);
        // The older backup has to go first, or the rename could not take its name.
        dos().remove(backup);
        dos().rename(name, backup);
      }
    }
  }
  for (int index = 0; index < component_table_size; ++index) {
    const ComponentEntry& entry = job.components[index];
    if (entry.file_type != file_type_basic || !entry.in_use()) continue;
    const std::string map = build_name(entry.dev_name.view(), Extension::temp_map);
    const std::string final_map = build_name(entry.dev_name.view(), Extension::bmp);
    // Maps and the listing replace their predecessors without a backup.
    if (file_exists(map)) note(settle(map, final_map, true), final_map);
  }
  const std::string listing = build_name(job.output_names[0].view(), Extension::mmp);
  note(settle(build_name(job.output_names[0].view(), Extension::temp_listing), listing, true), listing);
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k)
    note(settle(job.temp_output_names[k].view(), job.output_names[k].view(), false), job.output_names[k].view());
  install_break_handler(job);
  return unsettled;
}

// A folder under a name a result is to take would stop the renames half way (an
// MDS file already NAME.MBK, the new one not in its place, a map left under its
// temporary name). Every such name is looked at before the first rename, in the
// order the renames come: the command file's (interactive runs), then the outputs'
// backups, the maps, the listing and the outputs. Returns the first in the way.
std::optional<std::string> final_name_in_the_way(const ConversionJob& job) {
  std::vector<std::string> names;
  if (job.run_mode == RunMode::interactive) {
    const std::string command_file = build_name(job.command_line_name, Extension::cmd);
    if (file_exists(command_file)) names.push_back(build_name(job.command_line_name, Extension::cbk));
    names.push_back(command_file);
  }
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k)
    if (job.output_count > 0 && file_exists(job.output_names[k].view()))
      names.push_back(build_name(job.output_names[k].view(), Extension::mbk));
  for (int index = 0; index < component_table_size; ++index) {
    const ComponentEntry& entry = job.components[index];
    if (entry.file_type == file_type_basic && entry.in_use() &&
        file_exists(build_name(entry.dev_name.view(), Extension::temp_map)))
      names.push_back(build_name(entry.dev_name.view(), Extension::bmp));
  }
  names.push_back(build_name(job.output_names[0].view(), Extension::mmp));
  for (int k = 0; k < output_file_max && !job.output_names[k].empty(); ++k)
    if (file_exists(job.temp_output_names[k].view())) names.push_back(std::string(job.output_names[k].view()));
  for (const std::string& name : names)
    if (dos().is_folder(name)) return name;
  return std::nullopt;
}

void create_rom_temp_file(ConversionJob& job, Extension code, std::optional<Handle>& slot) {
  const std::string name = build_name(job.output_names[0].view(), code);
  auto handle = dos().create(name);
  if (!handle) fatal_error(job, errors::unable_to_create_file, name);
  slot = *handle;
}

}  // namespace

void prepare_rom_run(ConversionJob& job) {
  // Starts at 1 because the first name has none before it. All names are checked before any file
  // is created, so a refusal leaves nothing to remove.
  for (int k = 1; k < output_file_max && !job.output_names[k].empty(); ++k)
    if (output_name_repeats_earlier(job, k))
      fatal_error(job, errors::illegal_output_file_name_named, job.output_names[k]);
  // Set before the first create, so that a fatal error on the second file already finds it set.
  job.cleanup.rom_temp_files_created = true;
  create_rom_temp_file(job, Extension::mdr, job.cleanup.rom_directory_file);
  create_rom_temp_file(job, Extension::imp, job.cleanup.rom_image_file);
}

int next_entry_to_convert(ConversionJob& job, ConversionOrder& order) {
  for (int& index = order.programs_from; index < component_table_size; ++index) {
    const ComponentEntry& entry = job.components[index];
    if (entry.file_type != file_type_none && entry.file_type != file_type_data && entry.attempted == 0)
      return index;
  }
  if (!order.data_start_recorded) {
    job.data_start_paras = job.paras_used;
    order.data_start_recorded = true;
  }
  for (int& index = order.any_from; index < component_table_size; ++index) {
    const ComponentEntry& entry = job.components[index];
    if (entry.file_type != file_type_none && entry.attempted == 0) return index;
  }
  return -1;
}

std::optional<std::string> convert_job(ConversionJob& job, ConversionStatus& status) {
  const bool rom = job.mds_kind == MdsKind::rom;
  status.conversion_started(job);
  job.files_converted = job.files_failed = 0;
  job.paras_used = job.data_start_paras = 0;
  job.output_count = 0;
  job.conversion_order.clear();
  ConversionOrder order;
  std::uint32_t cut_back_point = 0;
  status.table_reset(job);

  bool names_ended = false;
  for (int k = 0; k < output_file_max; ++k) {
    names_ended = names_ended || job.output_names[k].empty();
    if (names_ended) job.temp_output_names[k].clear();
    else job.temp_output_names[k] = build_name(job.output_names[k].view(), Extension::temp_output);
  }
  auto first = dos().create(job.temp_output_names[0].view());
  if (!first) fatal_error(job, errors::unable_to_create_file, job.temp_output_names[0].view());
  Handle output = *first;
  job.cleanup.output_file = output;

  Handle contents = output;
  if (rom) {
    job.paras_used = static_cast<std::uint16_t>(paragraphs_for(job.directory_bytes));
    contents = *job.cleanup.rom_image_file;
  } else {
    job.directory_bytes = static_cast<std::uint16_t>(job.ram_units * 1024);
  }
  status.converted_count(0);

  const RunFiles run_files(job);
  const int limit = component_file_limit(job);
  for (;;) {
    const int index = next_entry_to_convert(job, order);
    if (index < 0 || job.files_converted >= limit) break;
    ComponentEntry& entry = job.components[index];
    entry.error_code = errors::none;
    if (!entry.in_use()) {
      clear_entry(job, index);
      continue;
    }
    status.entry_started(job, index);
    if (convert_entry(job, index, contents, run_files, cut_back_point)) {
      status.entry_converted(job, index);
      ++job.files_converted;
      status.converted_count(job.files_converted);
    } else {
      ++job.files_failed;
      entry.actual_size = 0;
      status.entry_failed(job, index);
      cut_back(job, contents, cut_back_point);
    }
  }
  if (!order.data_start_recorded) job.data_start_paras = job.paras_used;

  if (rom) {
    job.output_count = job.files_converted == 0 ? 0 : (job.paras_used + 0x7FF) / 0x800;
    status.output_rows_cleared(job);
    if (!job.conversion_order.empty()) output = finish_rom_files(job, output);
    close_and_delete(job, job.cleanup.rom_directory_file, Extension::mdr);
    close_and_delete(job, job.cleanup.rom_image_file, Extension::imp);
    job.cleanup.rom_temp_files_created = false;
  }

  auto end = dos().seek(output, 0, platform::SeekFrom::end);
  if (!end) fatal_error(job, errors::seek_failed);
  const bool first_file = !rom || job.output_count <= 1;
  if (*end != 0) {
    write_end_record(job, output);
    if (!dos().write(output, nullptr, 0)) fatal_error(job, errors::write_failed);
    job.cleanup.output_file.reset();
    if (!dos().close(output)) fatal_error(job, errors::write_failed);
    if (!rom) job.output_count = 1;
  } else {
    job.cleanup.output_file.reset();
    dos().close(output);
    const int current = rom && job.output_count > 0 ? job.output_count - 1 : 0;
    dos().remove(job.temp_output_names[current].view());
    if (!rom) job.output_count = 0;
    if (first_file) job.paras_used = 0;
  }

  if (auto blocked = final_name_in_the_way(job)) fatal_error(job, errors::unable_to_create_file, *blocked);
  write_listing(job);
  if (job.run_mode == RunMode::interactive) write_command_file(job);

  status.conversion_finished(job, converted_summary(job), job.files_failed != 0 ? failed_summary(job) : "");
  return replace_previous_outputs(job);
}

}  // namespace orvel
