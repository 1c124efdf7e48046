#include "platform/host_serial_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void make_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail("cannot make the line non-blocking");
}

}  // namespace

HostSerialLine HostSerialLine::open_pseudo_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) fail("cannot open a pseudo-terminal");
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    fail("cannot set up the pseudo-terminal");
  }
  const char* path = ptsname(master);
  const int other = path ? open(path, O_RDWR | O_NOCTTY) : -1;
  if (other < 0) {
    close(master);
    fail("cannot open the pseudo-terminal's other side");
  }
  // Raw: no echo, no line editing, no CR/LF translation; the bytes of the line
  // go through as they are.
  termios mode{};
  if (tcgetattr(other, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(other, TCSANOW, &mode);
  }
  close(other);
  make_non_blocking(master);
  return HostSerialLine(master, path);
}

void HostSerialLine::wait_for_client() const {
  // While no program has the other side open, the master side hangs up.
  for (;;) {
    pollfd line{fd_, POLLIN, 0};
    if (poll(&line, 1, 20) < 0 && errno != EINTR) fail("cannot wait for the line");
    if (!(line.revents & POLLHUP)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HostSerialLine HostSerialLine::accept_loopback_client(uint16_t port, const std::string& announce) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) fail("cannot open a socket");
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
    close(listener);
    fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  std::cout << announce << std::flush;
  const int client = accept(listener, nullptr, nullptr);
  close(listener);
  if (client < 0) fail("cannot accept a client on 127.0.0.1:" + std::to_string(port));
  make_non_blocking(client);
  return HostSerialLine(client, "127.0.0.1:" + std::to_string(port));
}

HostSerialLine::HostSerialLine(HostSerialLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

HostSerialLine::~HostSerialLine() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform
