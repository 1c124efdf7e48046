// run_probe: the converter's start-up with a run that names the start request it got
// ("request: <kind> <name>") and creates every kind of file the fatal exit must
// remove, so a test can break into a real run. Then, by the name given:
//   NAME   waits for console input
//   BUSY   keeps writing its output file
//   KEYS   runs a key loop on an active screen: Ctrl-C and F1 end it as in the
//          dialogue, other keys are shown
//   SPIN   turns line wrap off before "ready", then computes without ever calling
//          a service
//   TALK   keeps writing to the console
#include <cstdio>
#include <string>

#include "converter/app/start_up.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/job/names.h"
#include "converter/screen/terminal.h"
#include "platform/bios_keys.h"
#include "platform/dos.h"

namespace {

orvel::ConversionJob the_job;

platform::Handle create_file(const std::string& name) {
  auto handle = platform::dos().create(name);
  if (!handle) platform::dos().exit(3);
  return *handle;
}

void make_file(const std::string& name) { platform::dos().close(create_file(name)); }

[[noreturn]] void key_loop(orvel::ConversionJob& job) {
  orvel::screen_state().screen_active = true;
  orvel::write_console(orvel::escape::line_wrap_off);
  for (;;) {
    std::uint16_t key = orvel::read_key();
    if (bios_key::is_character(key, bios_key::ctrl_c)) orvel::fatal_exit(job, "^C");
    if (key == bios_key::f1) orvel::fatal_exit(job);
    char text[16];
    std::snprintf(text, sizeof text, "key %04X ", key);
    orvel::set_cursor(5, 0);
    orvel::write_console(text);
  }
}

int run_with_files(orvel::ConversionJob& job, const orvel::StartRequest& request) {
  using orvel::Extension;
  auto& dos = platform::dos();
  static constexpr const char* kinds[] = {"command-file-run", "interactive-from-command-file", "interactive-on-mds"};
  orvel::print(orvel::console(), "request: %s %s\n", kinds[static_cast<int>(request.kind)], request.name);
  std::string output = request.name;
  job.temp_output_names[0].assign(orvel::build_name(output, Extension::temp_output));
  job.cleanup.output_file = create_file(job.temp_output_names[0].c_str());
  dos.write(*job.cleanup.output_file, std::string_view("records"));
  make_file(output);  // an output file created but still empty
  job.cleanup.rom_temp_files_created = true;
  job.cleanup.rom_directory_file = create_file(orvel::build_name(output, Extension::mdr));
  job.cleanup.rom_image_file = create_file(orvel::build_name(output, Extension::imp));
  job.components[0].set_dev_name("MAIN.BAS");
  job.components[0].file_type = orvel::file_type_basic;
  job.component_count = 1;
  make_file(orvel::build_name("MAIN.BAS", Extension::temp_map));
  make_file(orvel::build_name(output, Extension::temp_listing));
  make_file(orvel::build_name(output, Extension::temp_command));
  // Line wrap goes off as when the main screen is drawn, before "ready": from then on a
  // spinning run calls no service at all.
  if (output.starts_with("SPIN")) orvel::write_console(orvel::escape::line_wrap_off);
  dos.write(platform::stdout_handle, std::string_view("ready\r\n"));
  if (output.starts_with("BUSY")) {
    for (;;) dos.write(*job.cleanup.output_file, std::string_view("more records "));
  }
  if (output.starts_with("KEYS")) key_loop(job);
  if (output.starts_with("TALK"))
    for (;;) dos.write(platform::stdout_handle, std::string_view("chatter chatter chatter chatter\r\n"));
  if (output.starts_with("SPIN"))
    for (;;) __asm__ volatile("");  // busy without a single service call
  char key;
  dos.read(platform::stdin_handle, &key, 1);
  return 0;
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  platform::dos().exit(orvel::start_up(command_tail(argc, argv), the_job, run_with_files));
}
