/*
 * Forks a child with pipes for its three standard streams and gathers what it writes into two
 * strings that every wait and the final result share, so output read by one wait is still there
 * for the next. The parent's read ends never block; waiting is done with poll and a deadline. The
 * kernel hands out the child's exit status once, so a status taken by an early wait is kept for
 * finish and the destructor. finish moves the strings out and gives up the process id, so it is
 * the last call on an object.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kit_test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what is available from `fd` into `sink`; false at end of file.
bool drain(int fd, std::string& sink) {
  char buffer[4096];
  // Reads until the pipe is empty, which relies on O_NONBLOCK being set on `fd`: on a blocking
  // pipe the read after the last byte would wait for more.
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      sink.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN means empty but still open, so the caller may poll again; a read of 0 bytes or
    // another error counts as the end.
    return got < 0 && errno == EAGAIN;
  }
}

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory, int stdin_fd, int stdout_fd, int stderr_fd,
            const Launch& launch) {
  const std::string stdout_file = launch.stdout_file.string();
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers are taken after `words` is complete, because growing the vector could move the
  // strings they point into.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // dup2 leaves close-on-exec off in its copies, so of the pipe ends just descriptors 0, 1 and 2
  // survive execv.
  if (pid == 0) {
    ::dup2(stdin_fd, 0);
    ::dup2(stdout_fd, 1);
    ::dup2(stderr_fd, 2);
    // The folder is changed before the output file is opened, which is what makes a relative
    // stdout_file land in the program's folder. _exit keeps the child from flushing the parent's
    // copied stdio buffers; 127 stands for a failed set-up.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    if (!stdout_file.empty()) {
      int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
      ::close(fd);
    }
    // An ignored signal stays ignored across execv, so the program sees a failed write instead of
    // being killed by SIGXFSZ. The limit does not apply to pipes, so standard output meets it only
    // when it goes to a file.
    if (launch.file_size_limit) {
      const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The field that does not apply keeps its default: exit 3 gives exit_code 3 and signal 0, a
// SIGKILL gives exit_code -1 and signal 9.
void fill_status(int status, ProgramResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ProgramResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory, const Launch& launch) {
  RunningProgram running(program, arguments, directory, launch);
  return running.finish();
}

RunningProgram::RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& directory, const Launch& launch) {
  int in[2], out[2], err[2];
  // Without O_CLOEXEC the program would inherit the write end of its own standard input and never
  // see it end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Set before the fork, so the program cannot write into the pipe at its default size.
  if (launch.stdout_pipe_size) ::fcntl(out[1], F_SETPIPE_SZ, *launch.stdout_pipe_size);
  pid_ = spawn(program, arguments, directory, in[0], out[1], err[1], launch);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are closed in the parent by now; an open write end here would keep stdout and
  // stderr from ever reaching end of file. O_NONBLOCK affects the parent's ends alone, so the
  // program's own writes still block on a full pipe.
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  ::fcntl(stdout_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  // A child already reaped by wait_for_end must not be signalled, as its id may be in use again,
  // and after finish pid_ is -1, which kill would take as every process it may reach.
  if (pid_ > 0 && !ended_status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_})
    if (fd >= 0) ::close(fd);
}

bool RunningProgram::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(text, false, timeout);
}

bool RunningProgram::wait_for_error_output(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(text, true, timeout);
}

// Searches all the text gathered so far, so text that came in two reads, or during an earlier
// wait, is found. The search comes before the checks for end and timeout, so the last output still
// counts.
bool RunningProgram::wait_for(const std::string& text, bool on_stderr, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    const bool out_open = drain(stdout_fd_, out_);
    const bool err_open = drain(stderr_fd_, err_);
    if ((on_stderr ? err_ : out_).find(text) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!(on_stderr ? err_open : out_open) || left.count() <= 0) return false;
    pollfd fds{on_stderr ? stderr_fd_ : stdout_fd_, POLLIN, 0};
    ::poll(&fds, 1, static_cast<int>(left.count()));
  }
}

void RunningProgram::send_signal(int signal_number) { ::kill(pid_, signal_number); }

// The state letter of /proc/PID/stat, after the command name in parentheses, is S
// while the process sleeps in an interruptible wait. Seen twice 20 ms apart, so a
// passing sleep (a page being read in) is not taken for the wait.
bool RunningProgram::wait_until_waiting(std::chrono::milliseconds timeout) {
  const auto sleeping = [this] {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may itself hold a parenthesis, so the last one is taken: in "12 (a) b) S 1"
    // the state follows the second.
    auto close = text.rfind(')');
    return close != std::string::npos && text.compare(close, 3, ") S") == 0;
  };
  auto deadline = Clock::now() + timeout;
  int seen = 0;
  while (Clock::now() < deadline) {
    // A look that finds another state starts the count again; the two must be consecutive.
    seen = sleeping() ? seen + 1 : 0;
    if (seen == 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool RunningProgram::wait_for_end(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ended_status_) {
    int status = 0;
    // WNOHANG returns 0 while the child runs. The status is stored because a second waitpid for
    // the same child would fail.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_status_ = status;
    else if (Clock::now() >= deadline) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

ProgramResult RunningProgram::finish(std::chrono::milliseconds timeout) {
  ::close(stdin_fd_);
  // Closing standard input lets a program that reads it see the end; -1 stops the destructor from
  // closing a number that may belong to another descriptor by then.
  stdin_fd_ = -1;
  auto deadline = Clock::now() + timeout;
  bool out_open = true, err_open = true;
  while ((out_open || err_open) && Clock::now() < deadline) {
    // The 50 ms cap brings the loop back to its deadline check when neither pipe has news.
    pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
    ::poll(fds, 2, 50);
    if (out_open) out_open = drain(stdout_fd_, out_);
    if (err_open) err_open = drain(stderr_fd_, err_);
  }
  ProgramResult result;
  int status = ended_status_.value_or(0);
  if (!ended_status_ && ::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  fill_status(status, result);
  result.out = std::move(out_);
  result.err = std::move(err_);
  return result;
}

std::filesystem::path program_path(const std::string& name) {
  // Without the variable the path starts at the current directory.
  const char* build = std::getenv("KIT_BUILD_DIR");
  return std::filesystem::path(build ? build : ".") / "bin" / name;
}

std::filesystem::path source_path(const std::string& relative) {
  const char* source = std::getenv("KIT_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / relative;
}

}  // namespace kit_test_support
