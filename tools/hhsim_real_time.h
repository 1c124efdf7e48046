#pragma once
// hhsim's link to the world outside in real time (--serial, --scans): while
// one is connected, handheld time keeps pace with the host's clock, and every
// few milliseconds of it the link looks at its descriptors.
//
//   serial line   the bytes the handheld sends on port 1 go out as each one
//                 leaves the line; the bytes that come in are sent to the
//                 handheld one after another, each taking the character
//                 time of the line's rate code, once the handheld listens
//                 (port 00h bit 3 on) and, when it has sent something since
//                 the last ones, once it has stopped and started listening
//                 again: an answer waits until the handheld is ready for it,
//                 as the session's pc steps wait (the serial handler's write
//                 listens only for XON and XOFF)
//   scans         lines of text: each one a bar code that the reader scans
//                 at rate code 1; "key CODE" (hexadecimal) presses a key for
//                 100 ms; blank lines and "#" comments are passed over
//
// Handheld time runs at most as fast as real time; when the simulation has
// stood still (between commands, at a prompt) its clock starts again from
// where it is rather than running ahead to catch up.

#include "platform/handheld/machine.h"

#include <chrono>
#include <string>
#include <vector>

namespace kit::handheld {

class RealTimeLink {
 public:
  explicit RealTimeLink(Machine& machine);
  void connect_serial(int fd);
  void read_scans(int fd);

 private:
  void poll(Instructions now);
  void pace(Instructions now);
  void take_serial_input();
  void deliver_serial_input();
  void take_scans();
  void scan_line(const std::string& line);

  Machine& machine_;
  Event poll_;
  int serial_fd_ = -1;
  std::vector<uint8_t> serial_input_;  // come in, not yet sent to the handheld
  bool handheld_spoke_ = false;        // it has sent since the last input went in
  bool stopped_listening_ = false;     // ... and has stopped listening since it spoke
  int scans_fd_ = -1;
  std::string scans_pending_;  // a line not yet ended
  std::chrono::steady_clock::time_point host_start_;
  Instructions handheld_start_ = 0;
  bool started_ = false;
};

}  // namespace kit::handheld
