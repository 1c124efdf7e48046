#include "converter/core/run_sequence.h"

#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/core/conversion_driver.h"
#include "converter/core/error_table.h"
#include "converter/core/mds_reader.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

// The menu, the output names and the handheld-name pass of an interactive run.
// Until the dialogue is in place the run ends here as after the Quit key.
void run_interactive_dialogue(ConversionJob& job) { fatal_exit(job); }

// The command file lists more component files than the MDS directory holds.
void count_check_failed(ConversionJob& job) {
  fatal_exit_formatted(job, error_message(errors::too_many_component_files), component_file_limit(job));
}

}  // namespace

int run_sequence(ConversionJob& job, const StartRequest& request) {
  switch (request.kind) {
    case StartKind::command_file_run:
      read_command_file(job, request.name);
      draw_command_file_screen(job);
      if (!check_component_count(job)) count_check_failed(job);
      show_output_names(job);
      break;
    case StartKind::interactive_from_command_file:
      read_command_file(job, request.name);
      main_screen_state().description_loaded = true;
      draw_main_screen(job);
      run_interactive_dialogue(job);
      break;
    case StartKind::interactive_on_mds:
      main_screen_state().description_loaded = read_mds_file(job) == MdsReadResult::loaded;
      draw_main_screen(job);
      run_interactive_dialogue(job);
      break;
  }
  if (job.mds_kind == MdsKind::rom) prepare_rom_run(job);
  convert_job(job);
  finish_screen();
  return 0;
}

}  // namespace orvel
