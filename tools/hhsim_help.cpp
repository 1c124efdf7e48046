#include "tools/hhsim_help.h"

namespace kit::handheld {

const kit::tools::ToolHelp hhsim_help{
    .name = "hhsim",
    .usage = {"[FILE.MDS|FILE.EXE ...] [--script SCRIPT] [--port-trace]"},
    .summary = "Runs handheld programs on the simulated handheld. Each FILE is downloaded first: a RAM MDS\n"
               "file with all its components, an EXE image as a file named after the first four letters\n"
               "of its name (type H for a handler image, else A). Then the session's commands run, one a\n"
               "line, from SCRIPT or from standard input.",
    .options = {{"--script", "SCRIPT", "read the session's commands from SCRIPT"},
                {"--port-trace", "", "print every IN and OUT of the handheld with its time"}},
    .details = "session commands, one per line:\n"
               "  install NAME TYPE FILE | download FILE.MDS | files\n"
               "  call NAME ENTRY [R=V ...] | program NAME [R=V ...] [: BYTE ...] | basic NAME [ARG ...] | run NAME\n"
               "  open NAME PORT [\"TEXT\"] | read PORT COUNT | write PORT BYTES | control PORT SUB [R=V ...]\n"
               "  close PORT | restart PORT | flush PORT\n"
               "  send BYTES | send-bad BYTE parity|overrun|framing... | listen | wait-sent N | pause MS\n"
               "  partner-rate CODE | tx-busy [MS] | pc ANSWER...\n"
               "  reader-wait | next-scan | scan RATE BYTES | scan-bad RATE start|stop BYTE | hold-low RATE BITS\n"
               "  reader ERROR% JITTER%\n"
               "  key CODE | key-at MS CODE [HOLD] | release | event BITS | timeout TICKS\n"
               "  fail-alloc CODE | idle MS | params PORT | dump SEG:OFF COUNT | sent | lines | beeps\n",
    .exit_codes = {{"0", "every command ran"},
                   {"1", "a file could not be loaded or a command failed (the first one stops the session)"},
                   {"2", "a wrong command line, a script that cannot be read, or standard output that\ncannot be written"}},
};

}  // namespace kit::handheld
