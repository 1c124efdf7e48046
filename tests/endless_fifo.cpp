#include "tests/endless_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace kit_test_support {

EndlessFifo::EndlessFifo(std::filesystem::path path, char byte) : path_(std::move(path)), byte_(byte) {
  ::signal(SIGPIPE, SIG_IGN);
  if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("cannot make the FIFO " + path_.string());
  writer_ = std::thread([this] { feed(); });
}

EndlessFifo::~EndlessFifo() {
  stop_ = true;
  writer_.join();
  std::filesystem::remove(path_);
}

// Non-blocking throughout, so that the writer sees the end of the test however the
// reader behaves: an open fails while no reader is there, a write while the pipe is full.
void EndlessFifo::feed() {
  const std::string block(64 * 1024, byte_);
  while (!stop_) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    while (!stop_) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      if (::write(fd, block.data(), block.size()) < 0 && errno != EAGAIN) break;  // the reader has gone
    }
    ::close(fd);
  }
}

}  // namespace kit_test_support
