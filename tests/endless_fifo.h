// tests/endless_fifo.h - a FIFO that never ends (library program_runner).
//
//   EndlessFifo fifo("IN.EXE");   makes the FIFO; a writer sends the byte without end
//                                 to every reader that opens it, until the reader
//                                 closes it; at the end of the scope the writer stops
//                                 and the FIFO is removed
//
// It stands for a device that never ends (/dev/zero) or a pipe from an endless
// program, without touching the system's devices. SIGPIPE is ignored in the test
// process from then on: the writer learns of the reader's end from its write.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace kit_test_support {

class EndlessFifo {
 public:
  explicit EndlessFifo(std::filesystem::path path, char byte = '\0');
  ~EndlessFifo();
  EndlessFifo(const EndlessFifo&) = delete;
  EndlessFifo& operator=(const EndlessFifo&) = delete;

 private:
  void feed();

  std::filesystem::path path_;
  char byte_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace kit_test_support
