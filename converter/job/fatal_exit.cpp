#include "converter/job/fatal_exit.h"

#include <string>

#include "converter/job/names.h"

namespace orvel {
namespace {

constexpr std::size_t fatal_message_max = 128;

ConversionJob* break_job = nullptr;

void on_break() { fatal_exit(*break_job, "^C"); }

void write_message(std::optional<std::string_view> message) {
  if (message) console().write(*message);
}

FatalMessageShower show_message = write_message;

void close_if_open(std::optional<platform::Handle>& handle) {
  if (handle) platform::dos().close(*handle);
  handle.reset();
}

void remove_derived(std::string_view name, Extension code) {
  if (!name.empty()) platform::dos().remove(build_name(name, code));
}

// Every file of the run that must not outlive a fatal exit; failures are ignored,
// since nothing better can be done on the way out.
void remove_run_files(ConversionJob& job) {
  auto& dos = platform::dos();
  CleanupRegistry& cleanup = job.cleanup;
  close_if_open(cleanup.component_input);
  close_if_open(cleanup.output_file);
  if (!cleanup.compiled_program.empty()) dos.remove(cleanup.compiled_program);
  for (const auto& temp : job.temp_output_names)
    if (!temp.empty()) dos.remove(temp.view());
  for (const auto& output : job.output_names)
    if (!output.empty() && platform::file_length(output) == 0u) dos.remove(output.view());
  std::string_view first_output = job.output_names[0];
  if (cleanup.rom_temp_files_created) {
    close_if_open(cleanup.rom_directory_file);
    close_if_open(cleanup.rom_image_file);
    remove_derived(first_output, Extension::mdr);
    remove_derived(first_output, Extension::imp);
    cleanup.rom_temp_files_created = false;
  }
  for (const auto& entry : job.components)
    if (entry.in_use() && entry.file_type == file_type_basic) remove_derived(entry.dev_name, Extension::temp_map);
  remove_derived(first_output, Extension::temp_listing);
  remove_derived(first_output, Extension::temp_command);
  // The command file written after an interactive run is named after the command
  // line, which need not be the name of output file 1.
  if (build_name(job.command_line_name, Extension::temp_command) != build_name(first_output, Extension::temp_command))
    remove_derived(job.command_line_name, Extension::temp_command);
}

}  // namespace

void set_fatal_message_shower(FatalMessageShower show) { show_message = show ? show : write_message; }

void install_break_handler(ConversionJob& job) {
  break_job = &job;
  platform::dos().set_break_handler(on_break);
}

void fatal_exit(ConversionJob& job, std::optional<std::string_view> message) {
  platform::dos().set_break_handler(nullptr);  // a second break must not restart the clean-up
  remove_run_files(job);
  show_message(message);
  platform::dos().exit(1);
}

void fatal_exit_formatted(ConversionJob& job, std::string_view format, const FormatArg& argument) {
  std::string message = format_list(format, {argument});
  if (message.size() > fatal_message_max) message.resize(fatal_message_max);
  fatal_exit(job, message);
}

}  // namespace orvel
