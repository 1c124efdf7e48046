// platform/host_serial_line.h - the host's end of a simulated serial line, for a
// program on the host (a terminal, a script with pyserial) to talk through.
//
//   open_pseudo_terminal()    a new pseudo-terminal in raw mode: its master side for
//                             the simulator, the path of its other side for the user
//   wait_for_client()         until a program has the pseudo-terminal's other side
//                             open (a program that opens it later would lose what
//                             came before: pyserial empties the input at its open)
//   accept_loopback_client(p) listens on 127.0.0.1:p and waits for one client
//
// Both give a non-blocking descriptor; they throw std::runtime_error naming what failed.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class HostSerialLine {
 public:
  static HostSerialLine open_pseudo_terminal();
  static HostSerialLine accept_loopback_client(uint16_t port, const std::string& announce_to_stdout);
  ~HostSerialLine();
  HostSerialLine(HostSerialLine&& other) noexcept;
  HostSerialLine(const HostSerialLine&) = delete;
  HostSerialLine& operator=(const HostSerialLine&) = delete;
  HostSerialLine& operator=(HostSerialLine&&) = delete;

  void wait_for_client() const;
  int fd() const { return fd_; }
  // "/dev/pts/3" or "127.0.0.1:5555".
  const std::string& name() const { return name_; }

 private:
  HostSerialLine(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_ = -1;
  std::string name_;
};

}  // namespace platform
