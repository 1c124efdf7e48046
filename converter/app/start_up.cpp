/*
 * Refuses a DOS that reports major version 0 before anything is installed, then sets up break
 * handling and the job ahead of the argument checks, so that `run` gets an initialised job and is
 * reached only with a resolved request.
 */
#include "converter/app/start_up.h"

#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/screen/terminal.h"

namespace orvel {

int main_routine(const std::vector<std::string>& arguments, ConversionJob& job, RunSequence run) {
  // The fatal exit takes the screen down before its message, whenever it comes.
  set_fatal_message_shower(show_fatal_message);
  install_break_handler(job);
  print(console(), "%s\n", sign_on_text);
  bool command_file_mode = arguments.size() > 1 && arguments[1].starts_with('@');
  init_job(job, command_file_mode ? RunMode::command_file : RunMode::interactive);
  screen_state().screen_active = false;
  // Element 0 is not an argument of the user, so exactly one argument makes a size of 2.
  if (arguments.size() != 2) {
    print_usage();
    return 1;
  }
  auto request = resolve_start_request(job, arguments[1]);
  if (!request) return 1;
  return run(job, *request);
}

int start_up(std::string_view command_tail, ConversionJob& job, RunSequence run) {
  auto& dos = platform::dos();
  if (dos.version().major == 0) {
    dos.write_string("Incorrect DOS version\r\n");
    dos.terminate();
  }
  return main_routine(split_command_tail(command_tail), job, run);
}

}  // namespace orvel
