#include "platform/host_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/break_signal.h"
#include "platform/coarse_clock.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/folder_entries.h"

namespace platform {
namespace {

// A file's buffer: a run's whole output of one component, or a whole small input
// file, in one system call.
constexpr std::size_t buffer_size = 64 * 1024;
// Console text collected for a log or a pipe goes out in pieces of this size.
constexpr std::size_t console_piece = 16 * 1024;
constexpr Handle first_file_handle = 5;  // DOS hands out 5 upward; 0-4 are devices

// A write that may wait (a paused terminal, a full pipe, a stalled device) waits in
// poll with the break's wake-up, so a break ends the wait whenever it comes: the
// run ends there, and what it wrote is its own temporary output or the console.
// Each piece is at most what a pipe that polls writable takes without waiting. While
// breaks wait (the last renames) the write goes on; once a break is being served
// (the fatal exit), output that would wait is given up. With `at`, the bytes go to
// that offset of a regular file, wherever its descriptor stands; such a write, and
// one with `may_wait` false (a regular file or a memory device as the console), never waits.
bool write_all(int fd, const char* data, std::size_t count, const std::uint64_t* at = nullptr,
               bool may_wait = true) {
  std::uint64_t offset = at ? *at : 0;
  may_wait = may_wait && !at;
  while (count > 0) {
    if (may_wait && !wait_writable(fd)) return false;
    const std::size_t piece = may_wait ? std::min<std::size_t>(count, PIPE_BUF) : count;
    ssize_t done = at ? ::pwrite(fd, data, piece, static_cast<off_t>(offset)) : ::write(fd, data, piece);
    if (done < 0) {
      if (errno != EINTR) return false;
      poll_break();
      continue;
    }
    if (done == 0) return false;
    data += done;
    offset += static_cast<std::uint64_t>(done);
    count -= static_cast<std::size_t>(done);
  }
  return true;
}

FileId id_of(const struct stat& status) {
  return FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The host path and status of the existing file or folder `dos_name`. A name
// usually exists as spelled, which spares the search of its folder.
std::optional<std::string> find_existing(std::string_view dos_name, struct stat& status) {
  auto path = host_path_as_spelled(dos_name);
  if (path && ::stat(path->c_str(), &status) == 0) return path;
  path = host_path_for_existing(dos_name);
  if (!path || ::stat(path->c_str(), &status) != 0) return std::nullopt;
  return path;
}

// Whether this process may open the file for reading. Its owner's read bit decides
// for the owner (no access list can say otherwise); anyone else is asked about.
bool readable(const std::string& path, const struct stat& status) {
  static const uid_t user = ::geteuid();
  if (status.st_uid == user && (status.st_mode & S_IRUSR)) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

// An open that waits (a FIFO without its other end, a device) and is broken into
// serves the break instead of failing.
int open_serving_breaks(const std::string& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    poll_break();
  }
}

// Standard output that is not a terminal (a log file, a pipe) takes the console
// text in large pieces instead of one write per cursor move; on a terminal every
// write goes out at once, so the screen follows the run. Collected text is never
// held for long: it goes out with every line end, once it is a few hundredths of
// a second old (checked at every service call), before a file is opened (an open
// may wait, on a pipe or a device), before input is awaited, and at the end of
// the program.
class ConsoleOutput {
 public:
  // `text` is DOS console text: it is spelled for the host terminal on the way.
  bool write(std::string_view text) {
    if (mode_ == Mode::unknown) find_mode();
    if (mode_ == Mode::direct) {
      const std::string host = translate_console_text(text);
      return write_all(STDOUT_FILENO, host.data(), host.size());
    }
    if (pending_.empty()) since_ = coarse_now();
    append_console_text(pending_, text);
    const bool line_ended = text.find('\n') != std::string_view::npos;
    return (pending_.size() < console_piece && !line_ended) || flush();
  }
  bool flush() {
    if (pending_.empty()) return true;
    std::string text;
    text.swap(pending_);  // a break served during the write starts collecting afresh
    const bool written = write_all(STDOUT_FILENO, text.data(), text.size(), nullptr, !never_waits_);
    if (pending_.empty()) {  // its room takes the next text
      text.clear();
      pending_.swap(text);
    }
    return written;
  }
  void flush_if_old() {
    if (!pending_.empty() && coarse_now() - since_ >= longest_hold) flush();
  }

 private:
  void find_mode() {
    mode_ = ::isatty(STDOUT_FILENO) ? Mode::direct : Mode::collected;
    struct stat status;
    never_waits_ = ::fstat(STDOUT_FILENO, &status) == 0 &&
                   (S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && major(status.st_rdev) == memory_devices));
  }

  // Linux's memory devices (/dev/null, /dev/zero, /dev/full, ...) take or refuse
  // a write at once.
  static constexpr unsigned memory_devices = 1;

  static constexpr std::chrono::milliseconds longest_hold{20};
  enum class Mode { unknown, direct, collected } mode_ = Mode::unknown;
  bool never_waits_ = false;  // a log file or /dev/null
  std::string pending_;
  std::chrono::nanoseconds since_{};
};

ConsoleOutput& console_output() {
  static ConsoleOutput output;
  return output;
}

// Writes this process has stored to its files: bytes read ahead before the last
// of them may be old ones.
std::uint64_t writes_stored = 0;

// What every service does first: a break that came in is served, and console
// text collected too long ago goes out.
// Counts the service calls, so that a file's status read between two of them is
// known to be the status at the next one.
std::uint64_t calls_begun = 0;

void begin_service() {
  ++calls_begun;
  poll_break();
  console_output().flush_if_old();
}

}  // namespace

void flush_console_output() { console_output().flush(); }

// One open file. The buffer holds either bytes read ahead (reading) or bytes not yet
// stored (writing), never both. `fd_position` is where the next host read or write
// goes. A regular file is read and written at explicit offsets, so a seek costs no
// system call; on anything else (a device, a pipe) `fd_position` is where the
// descriptor itself stands.
struct HostDos::OpenFile {
  int fd = -1;
  enum class Mode { idle, reading, writing } mode = Mode::idle;
  std::unique_ptr<char[]> buffer;  // buffer_size bytes, not cleared: only [begin, end) is read
  std::size_t begin = 0, end = 0;  // valid bytes buffer[begin, end)
  std::uint64_t fd_position = 0;
  bool write_failed = false;
  FileId id;  // what the descriptor is on
  bool regular = false;
  // The length seen when the file was opened and the service call that came after:
  // nothing of this program's can have changed the file until the next call begins.
  std::uint64_t length_seen = 0;
  std::uint64_t length_seen_after = 0;
  std::uint64_t read_ahead_after = 0;  // writes_stored when the buffer was read

  // The buffer as read ahead from offset 0 of a regular file, `count` bytes.
  void take_read_ahead(std::size_t count) {
    mode = Mode::reading;
    begin = 0;
    end = count;
    fd_position = count;
    read_ahead_after = writes_stored;
  }

  // A seek to `target` among the bytes read ahead of a regular file, which no
  // write of this process can have changed since, keeps them: they are not read
  // again. Whether it did.
  bool holds_read_ahead_of(std::uint64_t target) {
    if (mode != Mode::reading || !regular || read_ahead_after != writes_stored) return false;
    const std::uint64_t first = fd_position - end;
    if (target < first || target > fd_position) return false;
    begin = static_cast<std::size_t>(target - first);
    return true;
  }

  // A pipe or a device may keep the run waiting for its bytes; that wait is one a
  // break ends. A read cut short by a break is no data: the break ends the run, or,
  // while breaks wait, the read is made again.
  std::optional<std::size_t> read_host(char* into, std::size_t count) {
    for (;;) {
      if (!regular) wait_readable(fd);
      ssize_t got = regular ? ::pread(fd, into, count, static_cast<off_t>(fd_position)) : ::read(fd, into, count);
      if (got >= 0) {
        fd_position += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) return std::nullopt;
      poll_break();
    }
  }

  bool move_to(std::uint64_t target) {
    if (!regular && ::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return false;
    fd_position = target;
    return true;
  }

  std::uint64_t position() const {
    if (mode == Mode::reading) return fd_position - (end - begin);
    if (mode == Mode::writing) return fd_position + (end - begin);
    return fd_position;
  }

  bool flush() {
    if (mode == Mode::writing) {
      // The buffer is taken before it is written: a break served during the write
      // closes this file, which then has nothing more to store.
      const std::size_t from = begin, count = end - begin;
      begin = end = 0;
      mode = Mode::idle;
      ++writes_stored;
      bool ok = !write_failed && write_all(fd, buffer.get() + from, count, regular ? &fd_position : nullptr);
      if (ok) fd_position += count;
      else write_failed = true;
      if (!ok) move_to(fd_position);
      return ok;
    }
    if (mode == Mode::reading) {
      std::uint64_t logical = position();
      begin = end = 0;
      mode = Mode::idle;
      return move_to(logical);
    }
    return true;
  }
};

HostDos::HostDos() = default;

HostDos::~HostDos() { close_all(); }

HostDos::OpenFile* HostDos::file_for(Handle handle) {
  std::size_t index = static_cast<std::size_t>(handle - first_file_handle);
  if (handle < first_file_handle || index >= files_.size()) return nullptr;
  return files_[index].get();
}

std::optional<Handle> HostDos::adopt(int fd, const struct stat& status, bool length_known) {
  return adopt(fd, id_of(status), S_ISREG(status.st_mode),
               length_known ? std::optional<std::uint64_t>(status.st_size) : std::nullopt);
}

std::optional<Handle> HostDos::adopt(int fd, FileId id, bool regular, std::optional<std::uint64_t> length) {
  auto file = std::make_unique<OpenFile>();
  // The buffer of the file closed last serves the next one: a run opens its
  // component files one after another.
  file->buffer = spare_buffer_ ? std::move(spare_buffer_) : std::unique_ptr<char[]>(new char[buffer_size]);
  file->fd = fd;
  file->id = id;
  file->regular = regular;
  if (length) {
    file->length_seen = *length;
    file->length_seen_after = calls_begun;
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]) {
      files_[i] = std::move(file);
      return static_cast<Handle>(i) + first_file_handle;
    }
  }
  files_.push_back(std::move(file));
  return static_cast<Handle>(files_.size() - 1) + first_file_handle;
}

DosVersion HostDos::version() {
  begin_service();
  return {5, 0};
}

void HostDos::set_break_handler(BreakHandler handler) { install_break_signals(handler); }

void HostDos::write_string(std::string_view text) {
  begin_service();
  write_console(stdout_handle, text);
}

bool HostDos::write_console(Handle handle, std::string_view text) {
  if (handle == stdout_handle) {
    return console_output().write(text);
  }
  return write_all(handle, text.data(), text.size());
}

std::optional<Handle> HostDos::create(std::string_view dos_name) {
  begin_service();
  store_pending_writes();
  auto path = host_path_for_new(dos_name);
  if (!path) return std::nullopt;
  struct stat st;
  const bool exists = ::stat(path->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return std::nullopt;
  std::optional<EntryChange> change;  // only a name that is not there at all becomes a new entry
  if (!exists && ::lstat(path->c_str(), &st) != 0) change.emplace(*path);
  int fd = open_serving_breaks(*path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ++writes_stored;  // an existing file is cut to nothing
  if (change) change->made(true);
  auto handle = adopt_examined(fd);
  if (handle) forget_seen(files_[static_cast<std::size_t>(*handle - first_file_handle)]->id);  // cut to 0
  return handle;
}

std::optional<Handle> HostDos::open(std::string_view dos_name, Access access) {
  begin_service();
  const int flags = (access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR) | O_CLOEXEC;
  if (auto handle = open_regular_as_spelled(dos_name, flags)) return handle;
  struct stat st;
  auto path = find_existing(dos_name, st);
  if (!path || S_ISDIR(st.st_mode)) return std::nullopt;
  store_pending_writes(id_of(st));
  if (!S_ISREG(st.st_mode)) console_output().flush();  // the open may wait: show what was written first
  int fd = open_serving_breaks(*path, flags);
  if (fd < 0) return std::nullopt;
  return adopt_examined(fd);
}

std::optional<Handle> HostDos::adopt_examined(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return adopt(fd, st, true);
}

// Most names a run opens exist as spelled and are regular files: opened at once,
// their status taken from the descriptor (or known from length_of), they need no
// look-up of their own. The open does not wait (O_NONBLOCK, which changes nothing
// for a regular file; O_NOCTTY), so a pipe or a device met here is closed again
// and opened the careful way.
std::optional<Handle> HostDos::open_regular_as_spelled(std::string_view dos_name, int flags) {
  auto path = host_path_as_spelled(dos_name);
  if (!path) return std::nullopt;
  int fd = ::open(path->c_str(), flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  if ((flags & O_ACCMODE) == O_RDONLY)
    if (auto handle = adopt_seen(fd, *path)) return handle;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Pending writes stored to it now make the status's length an old one.
  const bool stored = store_pending_writes(id_of(st));
  return adopt(fd, st, !stored);
}

// A file length_of saw, read whole at once: a read of more than its length that
// gives exactly its length shows that it is still as long, and that it is a file
// at all (a pipe or a terminal put in its place cannot be read at an offset; a
// device gives other lengths). Only its identity is taken on trust: a file this
// run did not change and that is just as long, put there by someone else, is read
// as it is. Anything else is examined as any other open is.
std::optional<Handle> HostDos::adopt_seen(int fd, const std::string& path) {
  const auto seen = seen_.find(path);
  if (seen == seen_.end() || seen->second.length == 0 || seen->second.length >= buffer_size) return std::nullopt;
  const SeenFile file = seen->second;
  if (!spare_buffer_) spare_buffer_.reset(new char[buffer_size]);
  const ssize_t got = ::pread(fd, spare_buffer_.get(), buffer_size, 0);
  if (got < 0 || static_cast<std::uint64_t>(got) != file.length) return std::nullopt;
  auto handle = adopt(fd, file.id, true, file.length);
  files_[static_cast<std::size_t>(*handle - first_file_handle)]->take_read_ahead(static_cast<std::size_t>(got));
  return handle;
}

void HostDos::forget_seen(const FileId& id) {
  std::erase_if(seen_, [&](const auto& entry) { return entry.second.id == id; });
}

void HostDos::forget_seen(const std::string& path) { seen_.erase(path); }

bool HostDos::close(Handle handle) {
  begin_service();
  if (!file_for(handle)) return false;
  return release(static_cast<std::size_t>(handle - first_file_handle));
}

bool HostDos::release(std::size_t index) {
  OpenFile& file = *files_[index];
  if (file.mode == OpenFile::Mode::reading) file.mode = OpenFile::Mode::idle;  // read-ahead is simply dropped
  bool ok = file.flush() && !file.write_failed;
  ok = (::close(file.fd) == 0) && ok;
  spare_buffer_ = std::move(file.buffer);
  files_[index].reset();
  return ok;
}

std::optional<std::size_t> HostDos::read(Handle handle, void* buffer, std::size_t count) {
  begin_service();
  if (handle == stdin_handle) {
    for (;;) {
      wait_readable(STDIN_FILENO);
      ssize_t got = ::read(STDIN_FILENO, buffer, count);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) return std::nullopt;
    }
  }
  OpenFile* file = file_for(handle);
  if (!file) return std::nullopt;
  if (file->mode == OpenFile::Mode::writing && !file->flush()) return std::nullopt;
  char* out = static_cast<char*>(buffer);
  std::size_t delivered = 0;
  while (delivered < count) {
    if (file->mode == OpenFile::Mode::reading && file->begin < file->end) {
      std::size_t take = std::min(count - delivered, file->end - file->begin);
      std::memcpy(out + delivered, file->buffer.get() + file->begin, take);
      file->begin += take;
      delivered += take;
      continue;
    }
    file->mode = OpenFile::Mode::reading;
    file->begin = file->end = 0;
    auto got = file->read_host(file->buffer.get(), buffer_size);
    if (!got) {
      file->mode = OpenFile::Mode::idle;
      return std::nullopt;
    }
    if (*got == 0) break;
    file->end = *got;
    file->read_ahead_after = writes_stored;
  }
  return delivered;
}

bool HostDos::write(Handle handle, const void* data, std::size_t count) {
  begin_service();
  if (handle == stdout_handle || handle == stderr_handle)
    return write_console(handle, std::string_view(static_cast<const char*>(data), count));
  OpenFile* file = file_for(handle);
  if (!file || file->write_failed) return false;
  if (count == 0) {
    if (!seen_.empty()) forget_seen(file->id);
    if (!file->flush()) return false;
    ++writes_stored;
    return ::ftruncate(file->fd, static_cast<off_t>(file->fd_position)) == 0;
  }
  if (file->mode == OpenFile::Mode::reading && !file->flush()) return false;
  const char* in = static_cast<const char*>(data);
  if (file->mode == OpenFile::Mode::idle) {
    file->mode = OpenFile::Mode::writing;
    file->begin = file->end = 0;
    if (!seen_.empty()) forget_seen(file->id);
  }
  while (count > 0) {
    std::size_t room = buffer_size - file->end;
    if (room == 0) {
      if (!file->flush()) return false;
      file->mode = OpenFile::Mode::writing;
      continue;
    }
    std::size_t take = std::min(room, count);
    std::memcpy(file->buffer.get() + file->end, in, take);
    file->end += take;
    in += take;
    count -= take;
  }
  return true;
}

bool HostDos::remove(std::string_view dos_name) {
  begin_service();
  store_pending_writes();
  auto path = host_path_for_existing(dos_name);
  if (!path) return false;
  struct stat st;
  if (::lstat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  EntryChange change(*path);
  forget_seen(*path);
  if (::unlink(path->c_str()) != 0) return false;
  change.made(false);
  return true;
}

std::optional<std::uint32_t> HostDos::seek(Handle handle, std::int32_t offset, SeekFrom from) {
  begin_service();
  OpenFile* file = file_for(handle);
  if (!file) return std::nullopt;
  std::uint64_t here = file->position();
  // Asking where the file stands moves nothing: the buffer stays as it is.
  if (from == SeekFrom::current && offset == 0 && here <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(here);
  const bool had_writes = file->mode == OpenFile::Mode::writing;
  if (had_writes && !file->flush()) return std::nullopt;
  std::int64_t base = 0;
  if (from == SeekFrom::current) base = static_cast<std::int64_t>(here);
  if (from == SeekFrom::end && file->length_seen_after + 1 == calls_begun && !had_writes) {
    base = static_cast<std::int64_t>(file->length_seen);
  } else if (from == SeekFrom::end) {
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return std::nullopt;
    base = st.st_size;
  }
  std::int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFll) return std::nullopt;
  if (file->holds_read_ahead_of(static_cast<std::uint64_t>(target))) return static_cast<std::uint32_t>(target);
  if (!file->flush() || !file->move_to(static_cast<std::uint64_t>(target))) return std::nullopt;
  return static_cast<std::uint32_t>(target);
}

// A regular file's length is in its status, so it need not be opened; anything
// else (a device, a pipe) is opened and asked.
std::optional<std::uint32_t> HostDos::length_of(std::string_view dos_name) {
  begin_service();
  struct stat st;
  auto path = find_existing(dos_name, st);
  if (!path || S_ISDIR(st.st_mode)) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return Dos::length_of(dos_name);
  if (!readable(*path, st)) return std::nullopt;
  if (store_pending_writes(id_of(st)) && ::stat(path->c_str(), &st) != 0) return std::nullopt;
  if (st.st_size > 0xFFFFFFFF) return std::nullopt;
  // A bound on what is kept: a command file names a few hundred files at most.
  if (seen_.size() >= 1024) seen_.clear();
  if (seen_.empty()) seen_.reserve(256);
  seen_.insert_or_assign(std::move(*path), SeenFile{id_of(st), static_cast<std::uint64_t>(st.st_size)});
  return static_cast<std::uint32_t>(st.st_size);
}

std::optional<FileId> HostDos::file_id(Handle handle) {
  OpenFile* file = file_for(handle);
  if (!file) return std::nullopt;
  return file->id;
}

std::optional<OpenedFile> HostDos::opened_file(Handle handle) {
  OpenFile* file = file_for(handle);
  if (!file) return std::nullopt;
  if (!file->regular) return OpenedFile{false, 0};
  // The length seen at the open holds until the next service call begins.
  if (file->length_seen_after == calls_begun && file->mode != OpenFile::Mode::writing)
    return OpenedFile{true, file->length_seen};
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return std::nullopt;
  return OpenedFile{true, static_cast<std::uint64_t>(st.st_size)};
}

bool HostDos::commit(Handle handle) {
  begin_service();
  OpenFile* file = file_for(handle);
  return file && file->flush() && !file->write_failed;
}

bool HostDos::is_folder(std::string_view dos_name) {
  begin_service();
  struct stat st;
  return find_existing(dos_name, st) && S_ISDIR(st.st_mode);
}

bool HostDos::rename(std::string_view from, std::string_view to) {
  begin_service();
  store_pending_writes();
  auto source = host_path_for_existing(from);
  if (!source) return false;
  auto target = find_host_name(to);
  if (!target || target->exists) return false;
  EntryChange leaving(*source), arriving(target->path);
  forget_seen(*source);
  forget_seen(target->path);
  if (::rename(source->c_str(), target->path.c_str()) != 0) return false;
  leaving.made(false);
  arriving.made(true);
  return true;
}

bool HostDos::store_pending_writes(std::optional<FileId> only) {
  bool stored = false;
  for (auto& file : files_) {
    if (!file || file->mode != OpenFile::Mode::writing) continue;
    if (!only || file->id == only) {
      file->flush();
      stored = true;
    }
  }
  return stored;
}

void HostDos::close_all() {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (files_[i]) release(i);
}

void HostDos::end_program(int code) {
  close_all();
  flush_console_output();
  // COMMAND.COM starts a new line before its prompt; a host shell does not, and
  // would write its prompt over the program's last line (the summary below the
  // converter's screen, or the second usage line). On a terminal the line end
  // is written here instead.
  if (::isatty(STDOUT_FILENO)) (void)!::write(STDOUT_FILENO, "\r\n", 2);
  std::exit(code);  // atexit work (terminal modes) still runs
}

void HostDos::end_program_plainly() { end_program(0); }

}  // namespace platform
