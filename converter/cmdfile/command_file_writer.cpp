// Writes the job back as a command file that repeats the conversion unattended.

#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/job/names.h"
#include "platform/dos.h"

namespace orvel {

std::string format_command_file(const ConversionJob& job) {
  std::string text;
  int output_files = 1;
  if (job.mds_kind == MdsKind::rom) {
    text += format_text("ROM\t%d\t%d\n", job.rom_size_kb, job.directory_number);
    output_files = job.rom_size_kb / 32;
  } else {
    text += format_text("RAM\n");
  }
  for (int i = 0; i < output_files && i < output_file_max; ++i)
    text += format_text("%s\n", job.output_names[static_cast<std::size_t>(i)]);
  text += format_text("*\n");
  for (const ComponentEntry& entry : job.components) {
    if (!entry.in_use()) continue;
    text += format_text("%s(%s)\t%c", entry.dev_name, entry.handheld_name, entry.file_type);
    if (entry.file_type == file_type_data && job.mds_kind == MdsKind::ram)
      text += format_text("\t%04x\t%04x", entry.allocated_paras, entry.increment_paras);
    text += format_text("\n");
  }
  text += format_text("*\n");
  return text;
}

void write_command_file(ConversionJob& job) {
  auto& dos = platform::dos();
  std::string_view typed_name = job.command_line_name;
  const std::string command_name = build_name(typed_name, Extension::cmd);
  const std::string temp_name = build_name(typed_name, Extension::temp_command);
  const std::string backup_name = build_name(typed_name, Extension::cbk);

  // The fatal exit removes NAME.%%C, named after job.command_line_name, whatever
  // happens from here on.
  dos.remove(temp_name);
  auto handle = dos.create(temp_name);
  if (!handle) fatal_error(job, errors::unable_to_create_file, temp_name);
  bool written = HandleWriter(*handle).write(format_command_file(job));
  written = dos.close(*handle) && written;
  // A half-written file must never take the place of the previous command file.
  if (!written) fatal_error(job, errors::write_failed);

  if (platform::file_length(command_name)) {
    dos.remove(backup_name);
    dos.rename(command_name, backup_name);
  }
  dos.rename(temp_name, command_name);
}

}  // namespace orvel
