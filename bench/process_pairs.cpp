// process_pairs RUNS COMMAND... --vs OTHER...: runs the two commands in turn, RUNS
// times each (after one run of each that is not counted), their standard output
// thrown away, and prints each one's least and median CPU time (user + system, as
// the kernel accounts the finished process) and the ratio of the first to the
// second: of the least times, and the median of the pairs' ratios. Taking the two in
// turn lets a drift in the machine's speed touch both alike; the least time is the
// run that other work on the machine disturbed least.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The CPU time of one run of `argv` in microseconds; -1 when it could not run or failed.
long cpu_microseconds(char* const* argv) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execvp(argv[0], argv);
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto micro = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
  return micro(usage.ru_utime) + micro(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int vs = 2;
  while (vs < argc && std::strcmp(argv[vs], "--vs") != 0) ++vs;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  if (runs < 1 || vs == 2 || vs + 1 >= argc) {
    std::fprintf(stderr, "usage: process_pairs RUNS COMMAND... --vs OTHER...\n");
    return 2;
  }
  argv[vs] = nullptr;
  char* const* first = argv + 2;
  char* const* second = argv + vs + 1;
  std::vector<double> a, b, ratios;
  for (int run = -1; run < runs; ++run) {
    const long ta = cpu_microseconds(first), tb = cpu_microseconds(second);
    if (ta < 0 || tb < 0) {
      std::fprintf(stderr, "process_pairs: %s failed\n", ta < 0 ? first[0] : second[0]);
      return 1;
    }
    if (run < 0 || tb == 0) continue;  // the first pair fills the caches
    a.push_back(static_cast<double>(ta));
    b.push_back(static_cast<double>(tb));
    ratios.push_back(static_cast<double>(ta) / static_cast<double>(tb));
  }
  if (a.empty()) return 1;
  const double least_a = *std::min_element(a.begin(), a.end()), least_b = *std::min_element(b.begin(), b.end());
  const auto program = [](const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
  };
  std::printf("%-18s least %6.0f us  median %6.0f us  (CPU, %zu runs)\n", program(first[0]), least_a, median(a),
              a.size());
  std::printf("%-18s least %6.0f us  median %6.0f us\n", program(second[0]), least_b, median(b));
  std::printf("ratio              least %6.2f     median of pairs %5.2f\n", least_a / least_b, median(ratios));
  return 0;
}
