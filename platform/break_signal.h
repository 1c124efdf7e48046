// platform/break_signal.h - the host side of the DOS break: SIGINT, SIGTERM and SIGHUP.
//
//   install_break_signals(handler)  catches the three signals; nullptr lets breaks be
//                                   noted but ignored (as during the fatal exit);
//                                   SIGPIPE is ignored, so a lost console only makes
//                                   console writes fail
//   poll_break()                    calls the handler if a break came in; every host
//                                   service call starts with it
//   wait_readable(fd)               waits until fd has input, waking (and polling) on a
//                                   break; blocking host readers use it instead of a
//                                   bare read() so a break is never missed
//   wait_writable(fd)               the same for output (a full pipe, a paused terminal);
//                                   false once a break has been served and fd takes
//                                   nothing at once: the run is ending, and what it
//                                   would still show is given up rather than waited for
//
// The signal handler itself only records the break and wakes a waiting reader, which
// keeps it async-signal-safe; the handler proper runs at the next service call. A
// second signal arriving before the first was served ends the process at once with
// "^C" and exit code 1 (the terminal's line wrap and modes put back), so a program
// that never reaches a service call can still be stopped.
#pragma once

#include "platform/dos.h"

namespace platform {

void install_break_signals(BreakHandler handler);
void poll_break();
void wait_readable(int fd);
bool wait_writable(int fd);

}  // namespace platform
