#include "converter/app/run_sequence.h"

#include <string>
#include <utility>

#include "converter/cmdfile/command_file.h"
#include "converter/conversion/conversion_driver.h"
#include "converter/conversion/mds_reader.h"
#include "converter/job/error_table.h"
#include "converter/job/format.h"
#include "converter/screen/handheld_pass.h"
#include "converter/screen/main_menu.h"
#include "converter/screen/main_screen.h"
#include "converter/screen/output_name_dialogue.h"
#include "converter/screen/screen_size_check.h"
#include "converter/screen/screen_status.h"
#include "converter/screen/terminal.h"

namespace orvel {
namespace {

// The menu, the output names and the handheld-name pass of an interactive run.
void run_interactive_dialogue(ConversionJob& job) {
  run_main_menu(job);
  ask_output_names(job);
  run_handheld_pass(job);
}

// Whether the command file read in interactive mode had errors, for the screen to
// warn of once.
bool take_command_file_warning() { return std::exchange(command_file_error_flag(), false); }

}  // namespace

int run_sequence(ConversionJob& job, const StartRequest& request) {
  require_screen_size(job);
  switch (request.kind) {
    case StartKind::command_file_run: {
      read_command_file(job, request.name);
      draw_command_file_screen(job);
      // A command file that lists more component files than the MDS directory
      // holds falls into the menu (error 41 stays on the error line) and then
      // into the handheld-name pass, as an interactive run does.
      const bool count_fits = check_component_count(job);
      if (!count_fits) run_main_menu(job);
      show_output_names(job);
      if (!count_fits) run_handheld_pass(job);
      break;
    }
    case StartKind::interactive_from_command_file:
      read_command_file(job, request.name);
      main_screen_state().description_loaded = true;
      draw_main_screen(job, take_command_file_warning());
      run_interactive_dialogue(job);
      break;
    case StartKind::interactive_on_mds:
      main_screen_state().description_loaded = read_mds_file(job) == MdsReadResult::loaded;
      draw_main_screen(job, take_command_file_warning());
      run_interactive_dialogue(job);
      break;
  }
  if (job.mds_kind == MdsKind::rom) prepare_rom_run(job);
  ScreenStatus status;
  const auto unsettled = convert_job(job, status);
  finish_screen();
  if (!unsettled) return 0;
  // The conversion itself succeeded, but one result could not take its name:
  // say so under the summary and fail the run, so that no script takes the
  // old file for the new one. The new contents stay under the temporary name.
  if (screen_state().screen_active) set_cursor(key_label_row + 1, 0);
  print(console(), error_message(errors::unable_to_create_file), *unsettled);
  return 1;
}

}  // namespace orvel
