// converter/cmdfile/command_file_test_support.h - what the command-file tests share:
// a fresh folder as the current directory, the test DOS services (console kept, exit
// caught), and the reader run in either mode with its outcome.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "converter/cmdfile/command_file.h"
#include "converter/job/conversion_job.h"
#include "platform/scratch_folder.h"
#include "platform/test_dos.h"

namespace orvel::testing {

class CommandFileTest : public ::testing::Test {
 protected:
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::optional<std::string> file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // What one reading of JOB.CMD left behind.
  struct Outcome {
    ConversionJob job;
    std::optional<int> exit_code;  // set when the program ended
    std::string console;
    bool error_flag = false;
  };

  Outcome read_text(RunMode mode, const std::string& text, std::string_view typed_name = "JOB") {
    write_file("JOB.CMD", text);
    return read(mode, typed_name);
  }

  Outcome read(RunMode mode, std::string_view typed_name = "JOB") {
    Outcome outcome;
    init_job(outcome.job, mode);
    outcome.job.command_line_name.assign(typed_name);
    dos_.clear_console();
    command_file_error_flag() = false;
    try {
      read_command_file(outcome.job, typed_name);
    } catch (const platform::ProgramExit& exit) {
      outcome.exit_code = exit.code;
    }
    outcome.console = dos_.console();
    outcome.error_flag = command_file_error_flag();
    return outcome;
  }

  platform::ScratchFolder folder_;
  platform::TestDos dos_;
  platform::ScopedDos in_use_{dos_};
};

// The console text of a command file refused in command-file mode.
inline std::string refusal(const std::string& message) {
  return "Error: illegal command file\a\r\n" + message + "\r\n";
}

}  // namespace orvel::testing
