#pragma once
// The PC keyboard on a real terminal. While the converter's screen is up the
// terminal neither echoes nor edits lines; while a key is awaited it is fully
// raw, so that Ctrl-C, Ctrl-Z and the rest arrive as characters. Between key
// reads Ctrl-C stays a break (SIGINT), so that a long conversion can still be
// stopped. The modes found at the start are put back on every way out: a
// normal end, an exit through exit(), and a terminating signal.
#include <optional>

#include "platform/bios_keys.h"

namespace platform {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The size of the terminal on standard output (else standard input); nothing
// when neither is a terminal (the output goes to a file) or the size is unknown.
std::optional<TerminalSize> terminal_size();

// Switches the keyboard terminal to the screen's mode. Does nothing when
// standard input is not a terminal. Safe to call more than once.
void start_keyboard_session();

// Puts the terminal modes back as they were found. Async-signal-safe.
void end_keyboard_session();

// Waits for one key. Nothing when no key can be read: standard input is
// closed, fails, or is not a terminal.
std::optional<bios_key::Code> read_terminal_key();

}  // namespace platform
