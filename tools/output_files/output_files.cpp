#include "tools/output_files/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kit::tools {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannot_write(const fs::path& name, int error) {
  throw OutputError("cannot write " + name.string() + ": " + std::strerror(error));
}

// What a name stands for once its symbolic links are followed.
struct Target {
  fs::path path;                     // the name the bytes go to
  std::optional<struct stat> status;  // none: nothing is there yet
};

Target resolve(const fs::path& name) {
  Target target{name, std::nullopt};
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (::lstat(target.path.c_str(), &status) != 0) {
      if (errno != ENOENT) cannot_write(name, errno);
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      target.status = status;
      return target;
    }
    std::error_code error;
    const fs::path link = fs::read_symlink(target.path, error);
    if (error) cannot_write(name, error.value());
    target.path = link.is_absolute() ? link : target.path.parent_path() / link;
  }
  cannot_write(name, ELOOP);
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) cannot_write(name, wrote < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
}

void write_directly(const fs::path& name, const fs::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) cannot_write(name, errno);
  try {
    write_all(fd, bytes, name);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) cannot_write(name, errno);
}

// The permissions a new file gets: what the process's mask leaves of rw-rw-rw-.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void write_output_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  if (name == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);  // checked when the run ends
    return;
  }
  const Target target = resolve(name);
  if (target.status && !S_ISREG(target.status->st_mode) && !S_ISDIR(target.status->st_mode)) {
    write_directly(name, target.path, bytes);
    return;
  }
  OutputFiles one;
  one.add(name, bytes);
  one.commit();
}

OutputFiles::~OutputFiles() {
  for (const Staged& file : staged_) ::unlink(file.temporary.c_str());
}

void OutputFiles::add(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const Target target = resolve(path);
  if (target.status && S_ISDIR(target.status->st_mode))
    throw OutputError(path.string() + " is a folder, not a file");
  if (target.status && !S_ISREG(target.status->st_mode))
    throw OutputError(path.string() + " is a device or a FIFO, not a file it could replace");
  std::string pattern = target.path.string() + ".part-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannot_write(path, errno);
  staged_.push_back({pattern, target.path});
  const mode_t mode = target.status ? target.status->st_mode & 07777 : new_file_mode();
  try {
    if (::fchmod(fd, mode) != 0) cannot_write(path, errno);
    write_all(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) cannot_write(path, errno);
}

// A rename fails only when the folder changes under the run; the files that have
// their names by then are named, so that nobody takes the rest for extracted.
void OutputFiles::commit() {
  std::string complete;
  while (!staged_.empty()) {
    const Staged& file = staged_.front();
    if (::rename(file.temporary.c_str(), file.final_name.c_str()) != 0) {
      const int error = errno;
      throw OutputError("cannot write " + file.final_name.string() + ": " + std::strerror(error) +
                         (complete.empty() ? "" : "; complete:" + complete));
    }
    complete += " " + file.final_name.string();
    staged_.erase(staged_.begin());
  }
}

}  // namespace kit::tools
