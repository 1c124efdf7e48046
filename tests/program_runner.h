// tests/program_runner.h - runs a kit program as a real process (library program_runner).
//
//   run_program(program, arguments, directory)   runs to the end with standard input
//                                                at its end; stdout, stderr, exit code
//   RunningProgram                               a started program to talk to: wait for
//                                                text on stdout, send a signal, see it
//                                                wait in a system call, wait for its end
//   program_path(name)                           $KIT_BUILD_DIR/bin/<name>
//   source_path(relative)                        $KIT_SOURCE_DIR/<relative>
//   Launch                                       standard output into a file, a limit on
//                                                the size of every file it writes
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit_test_support {

struct Launch {
  // Standard output goes into this file (created or emptied, in the program's
  // folder when relative) instead of a pipe.
  std::filesystem::path stdout_file;
  // Every file the program writes, standard output included, stops at this size:
  // a write past it fails (EFBIG, the signal ignored), as it would on a full disk.
  std::optional<std::uint64_t> file_size_limit;
  // The standard output pipe holds only this many bytes (at least a page), so that a
  // little output fills it.
  std::optional<int> stdout_pipe_size;
};

// A disk that is full after `bytes` of every file (standard output into `stdout_file`
// when one is named, which fills up alike).
inline Launch full_disk(std::uint64_t bytes, std::filesystem::path stdout_file = {}) {
  Launch launch;
  launch.stdout_file = std::move(stdout_file);
  launch.file_size_limit = bytes;
  return launch;
}
inline Launch small_stdout_pipe(int bytes) {
  Launch launch;
  launch.stdout_pipe_size = bytes;
  return launch;
}

struct ProgramResult {
  std::string out;
  std::string err;
  int exit_code = -1;   // -1 when the program was ended by a signal
  int signal = 0;
};

ProgramResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory, const Launch& launch = {});

class RunningProgram {
 public:
  // Starts the program; its standard input is a pipe that stays open and empty.
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory, const Launch& launch = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads stdout until it contains `text`; false after the timeout or at its end.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What the program has written to stdout so far (as far as wait_for_output read).
  const std::string& output_so_far() const { return out_; }
  // The same on stderr; error_output() is what came there so far.
  bool wait_for_error_output(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  const std::string& error_output() const { return err_; }
  void send_signal(int signal_number);
  // Waits until the program sleeps in a system call (a read that waits, say); false
  // after the timeout or when it has ended.
  bool wait_until_waiting(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the program to end without reading its output; false after the timeout.
  bool wait_for_end(std::chrono::milliseconds timeout);
  // Waits for the end (killing the program after the timeout) and returns all output.
  ProgramResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  bool wait_for(const std::string& text, bool on_stderr, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  std::optional<int> ended_status_;  // from wait_for_end
  int stdin_fd_ = -1, stdout_fd_ = -1, stderr_fd_ = -1;
  std::string out_, err_;
};

std::filesystem::path program_path(const std::string& name);
std::filesystem::path source_path(const std::string& relative);

}  // namespace kit_test_support
