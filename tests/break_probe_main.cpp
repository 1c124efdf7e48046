// break_probe: the converter's start-up with a run that creates every kind of file the
// fatal exit must remove, then either waits for console input ("orvel NAME") or keeps
// writing its output file ("orvel BUSY"), so a test can break into a real run.
#include <string>

#include "converter/core/names.h"
#include "converter/core/start_up.h"
#include "platform/dos.h"

namespace {

orvel::ConversionJob the_job;

platform::Handle create_file(const std::string& name) {
  auto handle = platform::dos().create(name);
  if (!handle) platform::dos().exit(3);
  return *handle;
}

void make_file(const std::string& name) { platform::dos().close(create_file(name)); }

int run_with_files(orvel::ConversionJob& job, const orvel::StartRequest& request) {
  using orvel::Extension;
  auto& dos = platform::dos();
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
  dos.write(platform::stdout_handle, std::string_view("ready\r\n"));
  if (output.starts_with("BUSY")) {
    for (;;) dos.write(*job.cleanup.output_file, std::string_view("more records "));
  }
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
