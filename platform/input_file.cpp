#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t piece = 64 * 1024;

[[noreturn]] void fail(const std::string& what, const std::string& name, int error) {
  throw InputError(what + " " + name + ": " + std::strerror(error));
}

std::string size_text(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

[[noreturn]] void too_large(const std::string& name, InputLimit limit) {
  throw InputError(name + " is larger than " + size_text(limit.bytes) + ", " + std::string(limit.reason));
}

// An input of unknown size grows by halves of `most` (most/8, most/4, most/2, most):
// each step at least doubles, so a string takes the size asked for, and the most
// ever held is `most` itself, not twice as much.
std::size_t next_capacity(std::size_t needed, std::size_t most) {
  std::size_t capacity = most;
  while (capacity / 2 >= needed) capacity /= 2;
  return capacity;
}

// Opens `name` for reading and refuses a folder (which Linux lets one open), on the
// status of the descriptor itself.
int open_input(const std::string& name, struct stat& status) {
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot open", name, errno);
  if (::fstat(fd, &status) != 0) {
    int error = errno;
    ::close(fd);
    fail("cannot read", name, error);
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw InputError(name + " is a folder, not a file");
  }
  return fd;
}

// Up to `count` bytes into `into`; 0 at the end of the input.
std::size_t read_some(int fd, char* into, std::size_t count, const std::string& name) {
  for (;;) {
    ssize_t got = ::read(fd, into, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail("cannot read", name, errno);
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string read_input_file(const std::string& name, InputLimit limit) {
  struct stat status {};
  Descriptor input(open_input(name, status));
  const bool regular = S_ISREG(status.st_mode);
  if (regular && static_cast<std::uintmax_t>(status.st_size) > limit.bytes) too_large(name, limit);
  std::string bytes;
  // A regular file is read into room for its size and one byte more, where its end shows.
  bytes.reserve(regular ? static_cast<std::size_t>(status.st_size) + 1 : std::min(piece, limit.bytes + 1));
  for (;;) {
    const std::size_t at = bytes.size();
    if (at == bytes.capacity()) bytes.reserve(next_capacity(at + 1, limit.bytes + 1));
    // One byte past the limit tells a file of exactly the limit from a longer one.
    const std::size_t want = std::min({piece, bytes.capacity() - at, limit.bytes + 1 - at});
    bytes.resize(at + want);
    const std::size_t got = read_some(input.get(), bytes.data() + at, want, name);
    bytes.resize(at + got);
    if (got == 0) return bytes;
    if (bytes.size() > limit.bytes) too_large(name, limit);
  }
}

InputLines::InputLines(int fd, std::string name, std::size_t longest_line, bool owned)
    : fd_(fd), owned_(owned), name_(std::move(name)), longest_(longest_line) {}

InputLines::InputLines(const std::string& name, std::size_t longest_line)
    : longest_(longest_line) {
  struct stat status {};
  fd_ = open_input(name, status);
  owned_ = true;
  name_ = name;
}

InputLines InputLines::standard_input(std::string name, std::size_t longest_line) {
  return InputLines(STDIN_FILENO, std::move(name), longest_line, false);
}

InputLines::InputLines(InputLines&& other) noexcept
    : fd_(other.fd_),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)),
      longest_(other.longest_),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      number_(other.number_),
      ended_(other.ended_) {}

InputLines::~InputLines() {
  if (owned_) ::close(fd_);
}

bool InputLines::fill() {
  if (ended_) return false;
  buffer_.erase(0, start_);
  start_ = 0;
  const std::size_t at = buffer_.size();
  buffer_.resize(at + piece);
  const std::size_t got = read_some(fd_, buffer_.data() + at, piece, name_);
  buffer_.resize(at + got);
  ended_ = got == 0;
  return !ended_;
}

bool InputLines::next(std::string& line) {
  std::size_t searched = start_;
  for (;;) {
    const std::size_t end = buffer_.find('\n', searched);
    const std::size_t length = (end == std::string::npos ? buffer_.size() : end) - start_;
    if (length > longest_) {
      throw InputError(name_ + ":" + std::to_string(number_ + 1) + ": the line is longer than " +
                       std::to_string(longest_) + " characters");
    }
    if (end != std::string::npos || (ended_ && length > 0)) {
      line.assign(buffer_, start_, length);
      start_ += length + (end != std::string::npos ? 1 : 0);
      ++number_;
      return true;
    }
    if (ended_) return false;
    const std::size_t scanned = buffer_.size() - start_;
    fill();  // moves the unread rest to the front
    searched = start_ + scanned;
  }
}

}  // namespace platform
