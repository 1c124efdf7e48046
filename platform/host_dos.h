// platform/host_dos.h - the DOS services on the host (Linux).
//
// File data is buffered per handle, so small reads and writes cost no system call
// each; the bytes on disk are the same as with unbuffered access. Handles 0, 1 and 2
// are the process's standard streams and are not buffered. Text written to the
// standard output handle passes through the console translation (console.h), which
// spells the DOS console's line-wrap and clear-screen sequences as the host terminal
// needs them.
//
// HostDos is the implementation behind platform::dos(); tests may derive from it to
// capture the console or to turn exit() into an exception (see test_dos.h).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"

namespace platform {

class HostDos : public Dos {
 public:
  HostDos();
  ~HostDos() override;

  DosVersion version() override;
  void set_break_handler(BreakHandler handler) override;
  void write_string(std::string_view text) override;
  std::optional<Handle> create(std::string_view dos_name) override;
  std::optional<Handle> open(std::string_view dos_name, Access access) override;
  bool close(Handle handle) override;
  std::optional<std::size_t> read(Handle handle, void* buffer, std::size_t count) override;
  bool write(Handle handle, const void* data, std::size_t count) override;
  using Dos::write;
  bool remove(std::string_view dos_name) override;
  std::optional<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekFrom from) override;
  std::optional<std::uint32_t> length_of(std::string_view dos_name) override;
  std::optional<FileId> file_id(Handle handle) override;
  std::optional<OpenedFile> opened_file(Handle handle) override;
  bool commit(Handle handle) override;
  bool is_folder(std::string_view dos_name) override;
  bool rename(std::string_view from, std::string_view to) override;
  // Flushes and closes every file handle the program opened (DOS does so at exit).
  void close_all();

 protected:
  void end_program(int code) override;
  void end_program_plainly() override;
  // Where console text (handles 1 and 2, string output) goes; tests override it.
  virtual bool write_console(Handle handle, std::string_view text);

 private:
  struct OpenFile;
  // DOS keeps one buffer cache for all handles, so a file opened, renamed or deleted
  // by name is seen as written so far; the host's per-handle buffers are stored first
  // (`only`: just those of that file, the one being opened).
  // Returns whether anything was stored.
  bool store_pending_writes(std::optional<FileId> only = std::nullopt);
  OpenFile* file_for(Handle handle);
  // Stores the file's pending writes and closes it; whether both went well.
  bool release(std::size_t index);
  // What length_of found of a regular file: a run measures its component files
  // when it reads the command file, and opens them soon after.
  struct SeenFile {
    FileId id;
    std::uint64_t length = 0;
  };
  // A new handle for `fd`, on the file `id`; `length`: the file's length as it is now.
  std::optional<Handle> adopt(int fd, FileId id, bool regular, std::optional<std::uint64_t> length);
  // The same for a regular file whose status is `status`.
  std::optional<Handle> adopt(int fd, const struct stat& status, bool length_known);
  // A handle for `fd`, opened for reading at `path`, when length_of saw the file
  // there and one read shows it still as long: its bytes then stand read ahead.
  std::optional<Handle> adopt_seen(int fd, const std::string& path);
  // The files whose length may change now are no longer taken as seen.
  void forget_seen(const FileId& id);
  void forget_seen(const std::string& path);
  // The same, the status taken from the descriptor; fd is closed when that fails.
  std::optional<Handle> adopt_examined(int fd);
  std::optional<Handle> open_regular_as_spelled(std::string_view dos_name, int flags);
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::unordered_map<std::string, SeenFile> seen_;  // by host path
  std::unique_ptr<char[]> spare_buffer_;
};

}  // namespace platform
