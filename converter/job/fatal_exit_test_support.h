// For tests of the fatal exit: runs it under platform::TestDos, whose exit throws.
#pragma once

#include <optional>
#include <string_view>

#include "converter/job/fatal_exit.h"
#include "platform/test_dos.h"

namespace orvel::testing {

// The exit code of fatal_exit(job, message); -1 if it came back.
inline int fatal_exit_code(ConversionJob& job, std::optional<std::string_view> message) {
  try {
    fatal_exit(job, message);
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace orvel::testing
