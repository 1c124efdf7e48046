#pragma once
// Runs a program in an 80 x 25 pseudo-terminal and reads its screen back
// through a terminal emulator (libvterm): characters, inverse video, the
// cursor and bells at any row and column. Keys are sent as the emulated
// terminal sends them.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace screen_test {

using namespace std::chrono_literals;

enum class Key { f1, f2, f3, f4, f5, f6, f7, f8, up, down, left, right, page_up, page_down,
                 del, home, enter, tab, backspace, esc };

struct Options {
  int rows = 25;
  int columns = 80;
  bool stdin_from_null = false;  // standard input /dev/null instead of the terminal
};

struct Cursor {
  int row = 0;
  int column = 0;
  bool operator==(const Cursor&) const = default;
};

// `count` blanks: the expected text of an empty stretch of a row.
inline std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

class ScreenSession {
 public:
  // Starts `program` with `arguments` in `directory`, TERM=xterm.
  ScreenSession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& directory, Options options = {});
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  void type(std::string_view text);  // each character as its key
  void press(Key key);
  void press_ctrl(char letter);  // Ctrl-C as press_ctrl('c')

  // Wait until the text stands somewhere on the screen (or in `row`), or the
  // cursor at a place, and the program has stopped writing; false after the
  // timeout.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool wait_for_cursor(Cursor where, std::chrono::milliseconds timeout = 5s);
  // Waits until the program has put its terminal in raw mode (Ctrl-C then
  // arrives as a character, not as a break).
  bool wait_for_raw_keyboard(std::chrono::milliseconds timeout = 5s);
  // Reads output until the program has been silent for `quiet`.
  void settle(std::chrono::milliseconds quiet = 150ms);

  std::string row(int row) const;  // full width, trailing blanks included
  std::string text(int row, int column, int length) const;
  bool inverse(int row, int column) const;
  Cursor cursor() const;
  int bells() const { return bells_; }
  int scrolled_lines() const { return scrolled_lines_; }
  std::string screen() const;  // every row, for failure messages

  // Waits for the program to end: its exit code, or nothing after the
  // timeout or when it died from a signal.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s);

 private:
  bool pump(std::chrono::milliseconds timeout);  // true if output came
  template <class Condition>
  bool wait_until(Condition condition, std::chrono::milliseconds timeout);
  void send(std::string_view bytes);
  static int on_bell(void* user);
  static int on_push_line(int columns, const void* cells, void* user);
  static void on_output(const char* bytes, size_t length, void* user);

  Options options_;
  int master_ = -1;
  pid_t child_ = -1;
  std::optional<int> exit_status_;
  bool output_closed_ = false;
  VTerm* terminal_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int bells_ = 0;
  int scrolled_lines_ = 0;
};

}  // namespace screen_test
