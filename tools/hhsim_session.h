#pragma once
// hhsim's scripted session: one command per line, run on a simulated handheld.
//
//   install NAME TYPE FILE      FILE (an EXE image: its load module; anything
//                               else: whole) as RAM file NAME of TYPE; TYPE *
//                               takes H for a handler image (header type
//                               word 0100h), else A
//   download FILE.MDS           every component of a RAM MDS file
//   files                       the handheld directory
//   call NAME ENTRY [R=V ...]   the entry at offset ENTRY of file NAME with a
//                               register frame (R: ax bx cx dx si di ds es)
//   program NAME [R=V ...] [: BYTE ...]
//                               the program entry (header word 2) with ES:BX
//                               at the bytes after ":"
//   basic NAME [ARG ...]        the BASIC entry; ARG: a number, "text" or -
//                               for an absent argument
//   open NAME PORT ["TEXT"]     a handler's open on PORT (the protocol
//                               handler with its open text); the handler's
//                               later calls go through PORT
//   read PORT COUNT             a read of COUNT bytes: status, count, bytes
//   write PORT BYTES            a write: status and count
//   control PORT SUB [R=V ...]  control subfunction SUB
//   close PORT | restart PORT | flush PORT
//   run NAME                    the type A program NAME as the system starts
//                               it: a far call to its offset 0, DS = ES = its
//                               paragraph; prints its status and run time
//   send BYTES                  the serial partner sends (BYTES: hex bytes
//                               and "text", mixed)
//   send-bad BYTE ERROR...      one character with forced line errors
//                               (ERROR: parity, overrun, framing)
//   listen                      the partner waits until the handheld listens
//   wait-sent N                 the partner waits until the handheld has sent
//                               N characters in all
//   pause MS                    the partner is silent for MS milliseconds
//   partner-rate CODE           the partner's rate code (0: the handheld's)
//   tx-busy [MS]                the USART's transmitter takes nothing for MS
//                               milliseconds (none: ever)
//   key-at MS CODE [HOLD]       the key goes down MS milliseconds from now
//                               (and up again after HOLD milliseconds)
//   reader-wait                 the bar-code reader waits until the
//                               handheld listens
//   scan RATE BYTES             the bar-code reader sends at rate code RATE
//   scan-bad RATE start|stop BYTE
//                               one character with its start bit back at 1
//                               after a quarter bit, or its stop bit at 0
//   hold-low RATE BITS          the bar-code line at 0 for BITS bit times
//   reader ERROR% JITTER%       the reader's clock off by ERROR percent
//                               (negative: fast) and every edge moved by up
//                               to JITTER percent of a bit, for later scans
//   next-scan                   the reader waits for the handheld's next
//                               read of the bar-code port (and 10 ms more,
//                               the hand's delay) before its following scan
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
// Numbers are hexadecimal unless said (milliseconds and COUNT are decimal,
// basic: decimal arguments). "#" starts a comment.
//
// trace_ports() prints every IN and OUT as it happens (PortTracePrinter).
// on_installed(sink) hears of every file installed (from an EXE or an MDS
// file, in RAM or ROM): its first paragraph and the host file it came from
// (an MDS file's component: its development system name beside the MDS file).

#include "platform/handheld/basic_runtime.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "tools/port_trace_printer.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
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
  // From now on every port access is printed.
  void trace_ports();
  // Prints what the trace has held back (the end of a run of accesses).
  void flush_trace();
  using InstalledSink = std::function<void(uint16_t segment, const std::filesystem::path& from)>;
  void on_installed(InstalledSink sink) { installed_ = std::move(sink); }
  Machine& machine() { return machine_; }

 private:
  using Words = std::vector<std::string>;
  void install(const Words& w);
  void download(const Words& w);
  void files();
  void call(const Words& w);
  void program(const Words& w);
  void basic(const Words& w);
  void open(const Words& w);
  void handler_call(const Words& w);
  HandlerClient& client(const std::string& port);
  Instructions milliseconds(const std::string& text) const;
  static double percent(const std::string& text, double min, double max, const char* what);
  ScanTiming reader_timing(const std::string& rate) const;
  void run(const Words& w);
  void pc(const Words& w);
  void lines();
  void print_result(uint8_t status, const Registers& r, Instructions took);
  uint16_t segment_of(const std::string& name);
  std::filesystem::path path(const std::string& name) const;

  std::ostream& out_;
  std::filesystem::path base_;
  Machine machine_;
  InstalledSink installed_;
  BasicRuntime basic_{machine_};
  std::map<uint8_t, HandlerClient> clients_;
  std::optional<PortTracePrinter> trace_;
  double reader_error_ = 0;
  double reader_jitter_ = 0;
  size_t pc_lines_ = 0;  // lines the PC has been told to answer
};

}  // namespace kit::handheld
