#include "platform/terminal_keys.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/break_signal.h"
#include "platform/key_decoder.h"

namespace platform {

namespace {

struct termios saved_modes;
volatile sig_atomic_t session_active = 0;
bool restore_registered = false;

class StandardInput final : public ByteSource {
 public:
  // A break that comes in while a key is awaited is served at once.
  int next_byte(int timeout_ms) override {
    for (;;) {
      if (timeout_ms == wait_forever) {
        wait_readable(STDIN_FILENO);
      } else {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&fd, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
          poll_break();
          continue;
        }
        if (ready < 0) return ended;
        if (ready == 0) return timed_out;
      }
      unsigned char byte;
      ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        poll_break();
        continue;
      }
      if (got <= 0) return ended;
      return byte;
    }
  }
};

// No echo, no line editing, no flow control; Ctrl-C stays the break key
// unless `raw` (without throwing away screen output not yet shown), and the
// suspend and quit keys are turned off, so that neither stops the program
// behind the screen's back.
void apply_modes(bool raw) {
  struct termios modes = saved_modes;
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  modes.c_lflag |= NOFLSH;
  if (raw)
    modes.c_lflag &= ~ISIG;
  else
    modes.c_lflag |= ISIG;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void restore_at_exit() { end_keyboard_session(); }

void restore_and_die(int signal_number) {
  end_keyboard_session();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_restoring_handler(int signal_number) {
  struct sigaction current;
  sigaction(signal_number, nullptr, &current);
  // A handler someone else installed (or an ignored signal) is left alone.
  if (current.sa_handler != SIG_DFL) return;
  struct sigaction action = {};
  action.sa_handler = restore_and_die;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

KeyDecoder& decoder() {
  static KeyDecoder instance(KeySequenceTable::for_current_terminal());
  return instance;
}

}  // namespace

std::optional<TerminalSize> terminal_size() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    struct winsize size;
    // A terminal that reports no size (0 by 0) is taken as one of unknown size.
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0)
      return TerminalSize{size.ws_row, size.ws_col};
  }
  return std::nullopt;
}

void start_keyboard_session() {
  if (session_active || !isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
  decoder();  // terminfo is read now, not in the middle of a key
  if (!restore_registered) {
    std::atexit(restore_at_exit);
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV}) install_restoring_handler(signal_number);
    restore_registered = true;
  }
  session_active = 1;
  apply_modes(false);
}

void end_keyboard_session() {
  if (!session_active) return;
  session_active = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

std::optional<bios_key::Code> read_terminal_key() {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  start_keyboard_session();
  if (!session_active) return std::nullopt;
  apply_modes(true);
  StandardInput input;
  std::optional<bios_key::Code> key = decoder().read(input);
  apply_modes(false);
  return key;
}

}  // namespace platform
