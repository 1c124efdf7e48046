// orvel: the converter. The host shell has already split the command line; the words
// are joined again into the command tail that DOS would hand over, so the converter
// sees its arguments exactly as on DOS.
#include <string>

#include "converter/app/run_sequence.h"
#include "converter/app/start_up.h"
#include "platform/dos.h"

namespace {

orvel::ConversionJob the_job;

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  int code = orvel::start_up(command_tail(argc, argv), the_job, orvel::run_sequence);
  platform::dos().exit(code);
}
