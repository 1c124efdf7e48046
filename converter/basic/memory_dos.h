// converter/basic/memory_dos.h - DOS file services on files held in memory, for the
// compiler's fuzz target and benchmark and the MDS reader's fuzz target, which
// writes ROM MDS files with it (library orvel_basic_memory_dos).
//
// A handful of files with storage reserved up front: once the files are made,
// opening, reading, writing and deleting allocate nothing, so what a compilation
// allocates can be counted on its own. Names are compared without regard to case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace orvel::basic {

class MemoryDos : public platform::Dos {
 public:
  explicit MemoryDos(std::size_t capacity_per_file = 1 << 20);

  // Puts a file in place (allocates; call before measuring).
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // The file's bytes, or nullptr when there is none.
  const std::vector<std::uint8_t>* file(const std::string& name) const;

  platform::DosVersion version() override { return {5, 0}; }
  void set_break_handler(platform::BreakHandler) override {}
  void write_string(std::string_view) override {}
  std::optional<platform::Handle> create(std::string_view dos_name) override;
  std::optional<platform::Handle> open(std::string_view dos_name, platform::Access access) override;
  bool close(platform::Handle handle) override;
  std::optional<std::size_t> read(platform::Handle handle, void* buffer, std::size_t count) override;
  bool write(platform::Handle handle, const void* data, std::size_t count) override;
  using Dos::write;
  bool remove(std::string_view dos_name) override;
  std::optional<std::uint32_t> seek(platform::Handle handle, std::int32_t offset,
                                    platform::SeekFrom from) override;
  bool rename(std::string_view from, std::string_view to) override;

 protected:
  void end_program(int code) override;
  void end_program_plainly() override;

 private:
  // A ROM written again: the contents, NAME.MDR, NAME.IMP and four MDS files.
  static constexpr std::size_t file_count = 8;
  static constexpr std::size_t name_size = 32;
  static constexpr platform::Handle first_handle = 5;
  struct File {
    bool exists = false;
    std::array<char, name_size> name{};
    std::size_t name_length = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct OpenFile {
    File* file = nullptr;
    std::size_t position = 0;
  };
  File* find(std::string_view name);
  const File* find(std::string_view name) const;
  File* make(std::string_view name);
  OpenFile* handle_file(platform::Handle handle);
  std::optional<platform::Handle> open_handle(File* f);

  std::size_t capacity_;
  std::array<File, file_count> files_;
  std::array<OpenFile, file_count> open_{};
};

}  // namespace orvel::basic
