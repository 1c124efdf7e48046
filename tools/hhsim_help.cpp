/*
 * Builds the help text of hhsim as one constant object, joining hand-written option and exit code
 * descriptions with the command list that command_summary makes from the parser's table. The
 * joining happens during static initialization, before main, so command_summary must not depend on
 * objects in other source files that are themselves built at that time, since their order is not
 * fixed.
 */
#include "tools/hhsim_help.h"

#include "tools/hhsim_commands.h"

#include <string>

namespace kit::handheld {

namespace {
// The session commands as the parser knows them (tools/hhsim_commands.cpp).
const std::string commands_text =
    "Session commands, one per line (numbers are hexadecimal unless said; \"#\" starts a comment):\n" +
    command_summary();
}  // namespace

// Must stay below commands_text: objects in one source file are built from top to bottom, and
// details reads that string. The named fields have to keep the order in which ToolHelp declares
// them. An option is its flag, its argument and its meaning; an empty argument, as for --gdb-wait,
// marks a flag that takes none. Line breaks within the longer texts are set by hand.
const kit::tools::ToolHelp hhsim_help{
    .name = "hhsim",
    .usage = {"[FILE.MDS|FILE.EXE ...] [--script SCRIPT] [OPTION ...]"},
    .summary = "Runs handheld programs on the simulated handheld. Each FILE is loaded first: a RAM MDS\n"
               "file with all its components, a ROM MDS file (and the further files its header names) at\n"
               "its directory number, an EXE image as a file named after the first four letters of its\n"
               "name (type H for a handler image, else A). Then the session's commands run, one a line,\n"
               "from SCRIPT or from standard input.",
    .options = {{"--script", "SCRIPT", "read the session's commands from SCRIPT"},
                {"--interactive", "", "then read commands from standard input with a prompt; a failing\n"
                                      "command is reported and the session goes on"},
                {"--port-trace", "", "print every IN and OUT of the handheld with its time"},
                {"--trace", "FILE", "write every instruction run, with the registers, to FILE"},
                {"--serial", "pty|tcp:PORT", "port 1's line on a new pseudo-terminal (its path is printed) or on a\n"
                                             "TCP port of 127.0.0.1; handheld time then keeps pace with real time"},
                {"--scans", "FILE|-", "bar codes and keys from FILE or standard input as they come, in real\n"
                                      "time: a line is a bar code the reader scans; \"key CODE\" presses a key"},
                {"--gdb", "PORT", "serve gdb's remote protocol on 127.0.0.1:PORT (0: a free port); print\n"
                                  "the add-symbol-file command of every installed file on standard error"},
                {"--gdb-wait", "", "with --gdb: wait for gdb before the first instruction"}},
    .details = commands_text,
    .exit_codes = {{"0", "every command ran (steps never reached are listed on standard error)"},
                   {"1", "a file could not be loaded or a command failed (the first one stops the session;\n"
                         "what happened before it is reported)"},
                   {"2", "a wrong command line, a script that cannot be read, or standard output that\ncannot be written"}},
};

}  // namespace kit::handheld
