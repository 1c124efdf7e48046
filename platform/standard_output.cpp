/*
 * Turns lost output into a tool's exit code, combining failures noted during the run with a final
 * flush and check of both streams.
 */
#include "platform/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace platform {
namespace {

int noted_error = 0;  // errno of a failure noted earlier, or -1 when it had none

}  // namespace

void note_standard_output_failure() {
  // Only the first failure is kept, so later ones cannot replace its reason.
  if (noted_error == 0) noted_error = errno != 0 ? errno : -1;
}

int finish_standard_output(std::string_view tool, int code, int error_code) {
  // Keeps a stale errno from being reported as the reason.
  errno = 0;
  std::cout.flush();
  const bool lost = std::cout.bad() || std::fflush(stdout) != 0 || std::ferror(stdout) || noted_error != 0;
  if (!lost) return code;
  const int error = noted_error > 0 ? noted_error : errno;
  std::string message = std::string(tool) + ": cannot write standard output";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  std::cerr << message << "\n";
  return error_code;
}

}  // namespace platform
