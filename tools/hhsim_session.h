#pragma once
// hhsim's scripted session: one command per line, run on a simulated handheld.
//
//   install NAME TYPE FILE      FILE (an EXE image: its load module; anything
//                               else: whole) as RAM file NAME of TYPE
//   download FILE.MDS           every component of a RAM MDS file
//   files                       the handheld directory
//   call NAME ENTRY [R=V ...]   the entry at offset ENTRY of file NAME with a
//                               register frame (R: ax bx cx dx si di ds es)
//   program NAME [R=V ...] [: BYTE ...]
//                               the program entry (header word 2) with ES:BX
//                               at the bytes after ":"
//   basic NAME [ARG ...]        the BASIC entry; ARG: a number, "text" or -
//                               for an absent argument
//   run NAME                    the type A program NAME as the system starts
//                               it: a far call to its offset 0, DS = ES = its
//                               paragraph; prints its status and run time
//   send BYTES                  the serial partner sends (BYTES: hex bytes
//                               and "text", mixed)
//   listen                      the partner waits until the handheld listens
//   scan RATE BYTES             the bar-code reader sends at rate code RATE
//   scan-fault RATE BYTES       the same with a framing fault: the last
//                               character's stop bit at 0
//   next-scan                   the reader waits until the handheld reads
//                               for a new scan (and 10 ms more, the hand's
//                               delay) before its following scan
//   pc ANSWER ...               the PC answers the next lines it receives
//                               (each ended by CR), one ANSWER a line, once
//                               the handheld listens: + (ESC "\+" CR), -
//                               (ESC "\-" CR) or none (no answer)
//   key CODE | release | event BITS | timeout TICKS | fail-alloc CODE
//   idle MS                     MS milliseconds of handheld time pass (at
//                               most 600000)
//   params PORT                 port PORT's parameter block
//   dump SEG:OFF COUNT          memory
//   sent                        what the handheld has sent on the serial line
//   lines                       the same as the lines the PC received, each
//                               with the time of its end
//   beeps                       the beeps played so far
// Numbers are hexadecimal unless said (idle: decimal milliseconds, basic:
// decimal arguments). "#" starts a comment.

#include "platform/handheld/basic_runtime.h"
#include "platform/handheld/machine.h"

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit::handheld {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Session {
 public:
  Session(std::ostream& out, std::filesystem::path base);
  // Runs one line; throws SessionError (or the simulator's errors) on failure.
  void run_line(const std::string& line);

 private:
  using Words = std::vector<std::string>;
  void install(const Words& w);
  void download(const Words& w);
  void files();
  void call(const Words& w);
  void program(const Words& w);
  void basic(const Words& w);
  void run(const Words& w);
  void pc(const Words& w);
  void lines();
  void print_result(uint8_t status, const Registers& r, Instructions took);
  uint16_t segment_of(const std::string& name);
  std::filesystem::path path(const std::string& name) const;

  std::ostream& out_;
  std::filesystem::path base_;
  Machine machine_;
  BasicRuntime basic_{machine_};
  size_t pc_lines_ = 0;  // lines the PC has been told to answer
};

}  // namespace kit::handheld
