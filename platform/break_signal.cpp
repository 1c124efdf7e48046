#include "platform/break_signal.h"
#include "platform/console.h"
#include "platform/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

volatile sig_atomic_t break_pending = 0;
bool break_served = false;
std::atomic<BreakHandler> installed_handler{nullptr};
int wake_pipe[2] = {-1, -1};

void on_break_signal(int) {
  int saved_errno = errno;
  if (break_pending && installed_handler.load()) {
    static const char message[] = "^C";
    (void)!::write(STDOUT_FILENO, message, sizeof message - 1);
    restore_line_wrap_now();
    end_keyboard_session();
    ::_exit(1);
  }
  break_pending = 1;
  if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], "", 1);
  errno = saved_errno;
}

void open_wake_pipe() {
  if (wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void drain_wake_pipe() {
  char sink[64];
  if (wake_pipe[0] >= 0)
    while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
    }
}

// Waits until fd is ready for `events` or the wait is given up (false: only for
// output, once a break has been served). A break that comes in meanwhile is served
// before the descriptor.
bool wait_until_ready(int fd, short events) {
  for (;;) {
    poll_break();
    const bool give_up = events == POLLOUT && break_served;
    pollfd fds[2] = {{fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
    int count = wake_pipe[0] >= 0 ? 2 : 1;
    int ready = ::poll(fds, count, give_up ? 0 : -1);
    poll_break();
    if (ready < 0 && errno != EINTR) return true;  // the read or write itself reports the fault
    if (ready > 0 && fds[0].revents != 0) return true;
    if (give_up) return false;
    if (count == 2 && fds[1].revents != 0 && !installed_handler.load()) drain_wake_pipe();
  }
}

}  // namespace

void install_break_signals(BreakHandler handler) {
  open_wake_pipe();
  installed_handler.store(handler);
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns and polls the break
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  // A console that went away (a closed pipe) makes console writes fail instead of
  // killing the run half way with its temporary files left behind.
  ::signal(SIGPIPE, SIG_IGN);
}

void poll_break() {
  if (!break_pending) return;
  BreakHandler handler = installed_handler.load();
  if (!handler) return;
  break_pending = 0;
  drain_wake_pipe();
  installed_handler.store(nullptr);  // the handler never returns; no second call into it
  break_served = true;
  handler();
}

void wait_readable(int fd) {
  flush_console_output();  // what the user is to answer must be on the screen first
  wait_until_ready(fd, POLLIN);
}

bool wait_writable(int fd) { return wait_until_ready(fd, POLLOUT); }

}  // namespace platform
