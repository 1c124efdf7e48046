/*
 * Answers DOS file calls from two fixed arrays, one of named files with their bytes and one of
 * open files. Creating or opening finds or claims a file, then takes a free slot in the second
 * array; the slot's index plus 5 is the handle. Reading, writing and seeking look the handle up
 * and work at that slot's position, so two handles on one file share its bytes but not their place
 * in it. A slot is free while its file pointer is null.
 */
#include "converter/basic/memory_dos.h"

#include <cstdlib>
#include <cstring>

namespace orvel::basic {
namespace {

// Only the letters a to z are folded, by the ASCII distance of 32; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Later writes stay within this capacity, so growing a file then needs no new storage.
MemoryDos::MemoryDos(std::size_t capacity_per_file) : capacity_(capacity_per_file) {
  for (File& f : files_) f.bytes.reserve(capacity_);
}

MemoryDos::File* MemoryDos::find(std::string_view name) {
  for (File& f : files_)
    if (f.exists && same_name({f.name.data(), f.name_length}, name)) return &f;
  return nullptr;
}

const MemoryDos::File* MemoryDos::find(std::string_view name) const {
  return const_cast<MemoryDos*>(this)->find(name);
}

// An existing file of that name is emptied and reused before a free slot is taken. The result is
// null for names of 32 characters or more and when all four slots are taken.
MemoryDos::File* MemoryDos::make(std::string_view name) {
  if (name.size() >= name_size) return nullptr;
  File* f = find(name);
  for (std::size_t i = 0; !f && i < files_.size(); ++i)
    if (!files_[i].exists) f = &files_[i];
  if (!f) return nullptr;
  f->exists = true;
  std::memcpy(f->name.data(), name.data(), name.size());
  f->name_length = name.size();
  f->bytes.clear();
  return f;
}

void MemoryDos::put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (File* f = make(name)) f->bytes.assign(bytes.begin(), bytes.end());
}

// The pointer leads to the live bytes, so later writes to the file show through it.
const std::vector<std::uint8_t>* MemoryDos::file(const std::string& name) const {
  const File* f = find(name);
  return f ? &f->bytes : nullptr;
}

// Valid handles run from 5 to 8; one whose slot has been closed gives null as well.
MemoryDos::OpenFile* MemoryDos::handle_file(platform::Handle handle) {
  if (handle < first_handle || handle >= first_handle + static_cast<platform::Handle>(open_.size()))
    return nullptr;
  OpenFile& o = open_[static_cast<std::size_t>(handle - first_handle)];
  return o.file ? &o : nullptr;
}

// A null file passes straight through as a failure, so callers can hand over the result of find or
// make unchecked.
std::optional<platform::Handle> MemoryDos::open_handle(File* f) {
  if (!f) return std::nullopt;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (!open_[i].file) {
      open_[i] = {f, 0};
      return first_handle + static_cast<platform::Handle>(i);
    }
  }
  return std::nullopt;
}

std::optional<platform::Handle> MemoryDos::create(std::string_view dos_name) {
  return open_handle(make(dos_name));
}

std::optional<platform::Handle> MemoryDos::open(std::string_view dos_name, platform::Access) {
  return open_handle(find(dos_name));
}

bool MemoryDos::close(platform::Handle handle) {
  OpenFile* o = handle_file(handle);
  if (!o) return false;
  o->file = nullptr;
  return true;
}

std::optional<std::size_t> MemoryDos::read(platform::Handle handle, void* buffer, std::size_t count) {
  OpenFile* o = handle_file(handle);
  if (!o) return std::nullopt;
  std::size_t size = o->file->bytes.size();
  // At or past the end this gives 0 bytes, not a failure. With 10 bytes and position 8, a request
  // for 5 returns 2 and the next returns 0.
  std::size_t n = o->position < size ? std::min(count, size - o->position) : 0;
  std::memcpy(buffer, o->file->bytes.data() + o->position, n);
  o->position += n;
  return n;
}

bool MemoryDos::write(platform::Handle handle, const void* data, std::size_t count) {
  OpenFile* o = handle_file(handle);
  if (!o || o->position + count > capacity_) return false;
  auto& bytes = o->file->bytes;
  // As in DOS, writing zero bytes sets the file's size to the current position.
  if (count == 0) {
    bytes.resize(o->position);
    return true;
  }
  // After a seek past the end the gap fills with zeros: size 4, position 10 and 2 new bytes give
  // size 12, with bytes 4 to 9 zero.
  if (bytes.size() < o->position + count) bytes.resize(o->position + count);
  std::memcpy(bytes.data() + o->position, data, count);
  o->position += count;
  return true;
}

bool MemoryDos::remove(std::string_view dos_name) {
  File* f = find(dos_name);
  if (!f) return false;
  // An open slot points at this file, and make could give the freed place to another name.
  for (const OpenFile& o : open_)
    if (o.file == f) return false;
  f->exists = false;
  f->bytes.clear();
  return true;
}

std::optional<std::uint32_t> MemoryDos::seek(platform::Handle handle, std::int32_t offset,
                                             platform::SeekFrom from) {
  OpenFile* o = handle_file(handle);
  if (!o) return std::nullopt;
  long base = from == platform::SeekFrom::start     ? 0
              : from == platform::SeekFrom::current ? static_cast<long>(o->position)
                                                    : static_cast<long>(o->file->bytes.size());
  if (base + offset < 0) return std::nullopt;
  o->position = static_cast<std::size_t>(base + offset);
  return static_cast<std::uint32_t>(o->position);
}

bool MemoryDos::rename(std::string_view from, std::string_view to) {
  File* f = find(from);
  // A new name that differs only in case counts as taken, since find matches the file itself.
  if (!f || find(to) || to.size() >= name_size) return false;
  std::memcpy(f->name.data(), to.data(), to.size());
  f->name_length = to.size();
  return true;
}

void MemoryDos::end_program(int code) { std::exit(code); }
void MemoryDos::end_program_plainly() { std::exit(0); }

}  // namespace orvel::basic
