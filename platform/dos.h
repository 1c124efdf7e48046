// platform/dos.h - the MS-DOS services the converter uses, behind one interface.
//
//   platform::dos()            the process-wide services (the host implementation unless
//                              a test has put its own in place with ScopedDos / set_dos)
//   Dos::version()             int 21h/30h; major 0 means DOS 1.x
//   Dos::set_break_handler()   int 21h/25h vector 23h; nullptr ignores breaks again
//   Dos::write_string()        int 21h/09h, console string output
//   Dos::create/open/close/read/write/remove/seek/rename   the handle file services
//   Dos::write(h, {}, 0)       a write of 0 bytes cuts the file at the current position
//   Dos::file_id(h)            which file a handle is open on (host only)
//   Dos::opened_file(h)        whether a handle is on a regular file, and its length
//                              beyond 4 GiB too (host only)
//   Dos::commit(h)             int 21h/68h: the handle's buffered writes stored now
//   Dos::is_folder(name)       int 21h/4300h: whether the name is an existing folder
//   Dos::exit(code)            int 21h/4Ch; Dos::terminate() is the plain terminate (int 20h)
//   file_length(name)          length of an existing file (open, seek to end, close)
//
// File names are DOS names: backslash or slash separate the components, a drive prefix
// such as "A:" stands for the current directory, and existing files and folders are
// found whatever the case of their names. Only the platform layer maps them onto the
// host file system.
//
// Results follow DOS: a service that fails (DOS sets the carry flag) returns
// std::nullopt or false. A write succeeds only when every byte was written; the host
// implementation buffers file data, so a failure to store buffered bytes is reported
// by the next write, seek or close of that handle, and from then on every write of
// the handle fails.
//
// Breaks: like DOS, which notices Ctrl-C during its own calls, the host notices
// SIGINT, SIGTERM and SIGHUP at once but calls the break handler from the next
// service call, so the handler runs outside any signal context and may use every
// service. A service that waits (a read or write of the console, a pipe or a
// device, an open that waits for a pipe's other end, a folder listing on a stalled
// mount) is woken for it and serves it there; what such a service got cut short is
// never passed on as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/scoped_service.h"

namespace platform {

using Handle = int;
inline constexpr Handle stdin_handle = 0;
inline constexpr Handle stdout_handle = 1;
inline constexpr Handle stderr_handle = 2;

enum class Access { read = 0, write = 1, read_write = 2 };
enum class SeekFrom { start = 0, current = 1, end = 2 };

struct DosVersion {
  int major = 0;
  int minor = 0;
};

using BreakHandler = void (*)();

// Which file an open handle stands for: two handles on one file have equal ids.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What an open handle stands for, beyond what DOS can say: a regular file (not a
// device, a FIFO or a folder), and its length as stored, also past the 4 GiB that a
// DOS seek counts.
struct OpenedFile {
  bool regular = true;
  std::uint64_t length = 0;
};

class Dos {
 public:
  virtual ~Dos() = default;

  virtual DosVersion version() = 0;
  virtual void set_break_handler(BreakHandler handler) = 0;
  // Console string output; the text is written as given (no "$" terminator needed).
  virtual void write_string(std::string_view text) = 0;

  // Creates (or truncates) a file for reading and writing.
  virtual std::optional<Handle> create(std::string_view dos_name) = 0;
  virtual std::optional<Handle> open(std::string_view dos_name, Access access) = 0;
  virtual bool close(Handle handle) = 0;
  // Returns the number of bytes read, 0 at end of file.
  virtual std::optional<std::size_t> read(Handle handle, void* buffer, std::size_t count) = 0;
  // True only when all `count` bytes were written; count 0 cuts the file here.
  virtual bool write(Handle handle, const void* data, std::size_t count) = 0;
  virtual bool remove(std::string_view dos_name) = 0;
  // Returns the new position from the start of the file.
  virtual std::optional<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekFrom from) = 0;
  // Fails when `to` exists already, as DOS does.
  virtual bool rename(std::string_view from, std::string_view to) = 0;
  // The length of the existing file `dos_name`; nullopt when it cannot be opened for
  // reading. This opens it, seeks to its end and closes it again, as a DOS program
  // does; an implementation that can tell sooner says so without opening it.
  virtual std::optional<std::uint32_t> length_of(std::string_view dos_name);
  // The file `handle` is open on; nullopt when these services cannot tell (DOS
  // itself has no such service: the host uses it to keep a run from reading its
  // own output).
  virtual std::optional<FileId> file_id(Handle handle) {
    (void)handle;
    return std::nullopt;
  }
  // What `handle` is open on; nullopt when these services cannot tell (DOS itself).
  // The host knows it from the open, at no further cost.
  virtual std::optional<OpenedFile> opened_file(Handle handle) {
    (void)handle;
    return std::nullopt;
  }
  // Stores what is still buffered for `handle`; false when that fails: a failed write
  // of the file, which a later seek or read would otherwise report as its own.
  virtual bool commit(Handle handle) {
    (void)handle;
    return true;
  }
  // Whether `dos_name` is an existing folder.
  virtual bool is_folder(std::string_view dos_name) {
    (void)dos_name;
    return false;
  }

  [[noreturn]] void exit(int code) {
    end_program(code);
    std::abort();  // an implementation that returned would break every caller
  }
  [[noreturn]] void terminate() {
    end_program_plainly();
    std::abort();
  }

  // Convenience over write().
  bool write(Handle handle, std::string_view text) { return write(handle, text.data(), text.size()); }

 protected:
  // Ends the program with `code` (int 21h/4Ch) or with the plain terminate (int 20h).
  // Neither returns; a test implementation may throw instead.
  virtual void end_program(int code) = 0;
  virtual void end_program_plainly() = 0;
};

// The services in use for this process.
Dos& dos();
// Puts `replacement` in place (nullptr restores the host services); returns the previous one.
Dos* set_dos(Dos* replacement);

// Installs a substitute for the lifetime of the object (tests).
using ScopedDos = ScopedService<Dos, set_dos>;

// dos().length_of(dos_name).
std::optional<std::uint32_t> file_length(std::string_view dos_name);

}  // namespace platform
