/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, whose
 * cells, cursor and bell the tests read. Keys go the other way: libvterm encodes them as terminal
 * byte sequences and passes these to on_output, which writes them to the master side. Output is
 * taken in only by pump, so the emulated screen moves on only during a wait, settle or wait_exit
 * call.
 */
#include "tests/screen_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/key_decoder.h"

namespace screen_test {

namespace {

using Clock = std::chrono::steady_clock;

VTermKey vterm_key(Key key) {
  switch (key) {
    case Key::up: return VTERM_KEY_UP;
    case Key::down: return VTERM_KEY_DOWN;
    case Key::left: return VTERM_KEY_LEFT;
    case Key::right: return VTERM_KEY_RIGHT;
    case Key::page_up: return VTERM_KEY_PAGEUP;
    case Key::page_down: return VTERM_KEY_PAGEDOWN;
    case Key::del: return VTERM_KEY_DEL;
    case Key::home: return VTERM_KEY_HOME;
    case Key::enter: return VTERM_KEY_ENTER;
    case Key::tab: return VTERM_KEY_TAB;
    case Key::backspace: return VTERM_KEY_BACKSPACE;
    case Key::esc: return VTERM_KEY_ESCAPE;
    // Function keys are numbered by their distance from f1, so f3 gives 2 + 1 = 3; this relies on
    // their being consecutive in Key.
    default: return static_cast<VTermKey>(VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::f1) + 1));
  }
}

}  // namespace

ScreenSession::ScreenSession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& directory, Options options)
    : options_(options) {
  terminal_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(terminal_, 1);
  vterm_output_set_callback(terminal_, on_output, this);
  screen_ = vterm_obtain_screen(terminal_);
  // Static because libvterm keeps a pointer to the table, not a copy, and calls through it after
  // the constructor has returned.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr, .moverect = nullptr, .movecursor = nullptr, .settermprop = nullptr,
      .bell = on_bell, .resize = nullptr,
      .sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
        return on_push_line(columns, cells, user);
      },
      .sb_popline = nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  // The child leaves only through execv or _exit, so the test process's exit handlers do not run
  // in it. As chdir comes first, a relative program path is looked up in the new directory.
  if (child_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.stdin_from_null) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      close(null);
    }
    setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
}

ScreenSession::~ScreenSession() {
  // A stored status means that wait_exit has already reaped the child, and its process id may by
  // now belong to another process, so only an unreaped child is killed and waited for.
  if (!exit_status_ && child_ > 0) {
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(terminal_);
}

void ScreenSession::on_output(const char* bytes, size_t length, void* user) {
  static_cast<ScreenSession*>(user)->send(std::string_view(bytes, length));
}

int ScreenSession::on_bell(void* user) {
  ++static_cast<ScreenSession*>(user)->bells_;
  return 1;
}

int ScreenSession::on_push_line(int, const void*, void* user) {
  ++static_cast<ScreenSession*>(user)->scrolled_lines_;
  return 1;
}

// A write may take only part of the bytes, so the rest is offered again. Any failure but an
// interrupted call drops what is left without a report.
void ScreenSession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void ScreenSession::type(std::string_view text) {
  for (unsigned char c : text) vterm_keyboard_unichar(terminal_, c, VTERM_MOD_NONE);
}

void ScreenSession::press(Key key) {
  vterm_keyboard_key(terminal_, vterm_key(key), VTERM_MOD_NONE);
  // A lone Esc is only known as such once the pause after it is over; wait
  // for that, so that the next key is not taken for the rest of a sequence.
  if (key == Key::esc) {
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::KeyDecoder::sequence_wait_ms + 50));
  }
}

void ScreenSession::press_ctrl(char letter) { vterm_keyboard_unichar(terminal_, letter, VTERM_MOD_CTRL); }

// Reads at most one chunk and returns true only if bytes reached the emulator, so callers loop
// until it returns false. After the end of output it sleeps out the timeout instead, which keeps
// polling loops from spinning.
bool ScreenSession::pump(std::chrono::milliseconds timeout) {
  if (output_closed_) {
    if (timeout.count() > 0) std::this_thread::sleep_for(timeout);
    return false;
  }
  struct pollfd fd = {master_, POLLIN, 0};
  int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char buffer[4096];
  ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) {  // EIO once the program and its terminal are gone
    output_closed_ = true;
    return false;
  }
  vterm_input_write(terminal_, buffer, static_cast<size_t>(got));
  return true;
}

template <class Condition>
bool ScreenSession::wait_until(Condition condition, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    while (pump(0ms)) {
    }
    // Met only once the program has stopped writing: a state passed on the way
    // (the cursor crossing a row while it is redrawn) does not count.
    if (condition()) {
      settle(30ms);
      if (condition()) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Capped at 20 ms so that a condition that changes without output, such as the terminal modes,
    // is noticed soon too.
    pump(std::min(left, 20ms));
  }
}

bool ScreenSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return screen().find(text) != std::string::npos; }, timeout);
}

bool ScreenSession::wait_for_row(int row_number, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return row(row_number).find(text) != std::string::npos; }, timeout);
}

bool ScreenSession::wait_for_cursor(Cursor where, std::chrono::milliseconds timeout) {
  return wait_until([&] { return cursor() == where; }, timeout);
}

bool ScreenSession::wait_for_raw_keyboard(std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        struct termios modes;  // the master reports the modes of its terminal
        return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ISIG) == 0;
      },
      timeout);
}

// Each chunk starts the quiet time anew, so there is no upper limit: a program that keeps writing
// keeps this from returning.
void ScreenSession::settle(std::chrono::milliseconds quiet) {
  while (pump(quiet)) {
  }
}

std::string ScreenSession::text(int row_number, int column, int length) const {
  std::string result;
  for (int c = column; c < column + length && c < options_.columns; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row_number, c}, &cell);
    // One character per cell keeps string index and column in step: an empty cell gives a blank,
    // anything beyond ASCII a question mark.
    uint32_t ch = cell.chars[0];
    result += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  return result;
}

std::string ScreenSession::row(int row_number) const { return text(row_number, 0, options_.columns); }

bool ScreenSession::inverse(int row_number, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row_number, column}, &cell);
  return cell.attrs.reverse;
}

Cursor ScreenSession::cursor() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return {position.row, position.col};
}

std::string ScreenSession::screen() const {
  std::string all;
  // A row of 80 columns takes 81 characters here, so row 10, column 3 stands at index 10 * 81 + 3
  // = 813.
  for (int r = 0; r < options_.rows; ++r) all += row(r) + "\n";
  return all;
}

std::optional<int> ScreenSession::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exit_status_) {
    int status;
    pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      // Kept as waitpid gave it: a child can be reaped only once, and later calls and the
      // destructor go by this value.
      exit_status_ = status;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Reading on while waiting keeps the program from blocking on a full terminal buffer before it
    // can exit.
    pump(20ms);
  }
  while (pump(50ms)) {  // what the program wrote last
  }
  // Death by a signal gives the same empty result as a timeout.
  if (!WIFEXITED(*exit_status_)) return std::nullopt;
  return WEXITSTATUS(*exit_status_);
}

}  // namespace screen_test
