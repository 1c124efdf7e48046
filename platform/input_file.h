// platform/input_file.h - the input files of the kit's tools, read within a stated limit.
//
//   InputLimit{bytes, reason}        the most a reader takes, and why: "PROG.EXE is
//                                    larger than 640 KB, <reason>"
//   read_input_file(name, limit)     the whole file. A regular file's size is checked
//                                    before anything is read; every file (a device, a
//                                    FIFO, one that grows) is checked again as it is
//                                    read, so no input makes the reader hold more
//   InputLines                       the lines of a file or of standard input, one at a
//                                    time, each at most a stated length
//
// Every failure throws InputError, whose text names the file: "NAME is a folder, not a
// file", "NAME is larger than ...", "cannot open NAME: <reason>", "cannot read NAME:
// <reason>", "NAME:LINE: the line is longer than N characters".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InputLimit {
  std::size_t bytes;
  std::string_view reason;
};

std::string read_input_file(const std::string& name, InputLimit limit);

class InputLines {
 public:
  // The lines of the file `name` (a folder refused).
  InputLines(const std::string& name, std::size_t longest_line);
  // The lines of standard input, named `name` in messages.
  static InputLines standard_input(std::string name, std::size_t longest_line);
  ~InputLines();
  InputLines(InputLines&& other) noexcept;
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  InputLines& operator=(InputLines&&) = delete;

  // The next line without its line feed; false at the end of the input. A last
  // line without a line feed counts as a line.
  bool next(std::string& line);
  // The number of the line `next` gave last, from 1.
  std::size_t line_number() const { return number_; }

 private:
  InputLines(int fd, std::string name, std::size_t longest_line, bool owned);
  // Reads more into the buffer; false at the end of the input.
  bool fill();

  int fd_;
  bool owned_;
  std::string name_;
  std::size_t longest_;
  std::string buffer_;
  std::size_t start_ = 0;  // where the next line begins in buffer_
  std::size_t number_ = 0;
  bool ended_ = false;
};

}  // namespace platform
