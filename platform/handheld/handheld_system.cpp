/*
 * Plays the handheld's operating system for an emulated program. Booting writes vectors, tables
 * and tiny machine-code routines into emulated memory; the INT instructions in those routines lead
 * back to the C++ handlers that the constructor registers. The directory, events, countdowns and
 * port entries live in emulated memory, so programs can read and change them directly, while heap
 * blocks, ROM ranges and the next free file paragraph are kept only in this object. System
 * services take their arguments from the CPU registers and leave a status in AL, 0 for success.
 */
#include "platform/handheld/handheld_system.h"

#include "formats/mds_layout.h"
#include "platform/handheld/address_names.h"
#include "platform/handheld/ports.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace kit::handheld {

using cpu::Reg;
using cpu::Reg8;
using cpu::SegOff;

namespace {

constexpr unsigned name_length = 4;
constexpr unsigned record_size = 14;
constexpr uint8_t opcode_int = 0xCD;
constexpr uint8_t opcode_iret = 0xCF;
constexpr uint8_t opcode_retf = 0xCB;
constexpr uint8_t empty_memory = 0xCC;  // INT 3, through the unserved stub

std::string upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Find first takes a name up to one of these characters, so a name shorter than four needs no
// padding in the program's text.
bool ends_name(uint8_t c) { return c == 0 || c == ' ' || c == '\r' || c == ';' || c == ','; }

// Does a four-byte directory name (padded with 00h or blanks) match a name
// text pattern of up to four characters?
bool name_matches(const uint8_t* name, const std::string& pattern) {
  for (unsigned i = 0; i < name_length; ++i) {
    // Past its end the pattern wants 00h, and a blank counts as 00h: "AB" fits AB with either
    // padding but not ABC, "A*" fits both, and "?" fits a pad byte too. Only the directory's side
    // is put in capitals here, so the pattern must arrive in capitals.
    const char want = i < pattern.size() ? pattern[i] : '\0';
    if (want == '*') return true;
    const uint8_t have = name[i] == ' ' ? 0 : name[i];
    if (want == '?') continue;
    if (static_cast<uint8_t>(std::toupper(have)) != static_cast<uint8_t>(want)) return false;
  }
  return true;
}

}  // namespace

HandheldSystem::HandheldSystem(cpu::Cpu& cpu, const Timing& timing, InterruptController& irq,
                               PeripheralControl& peripheral)
    : cpu_(cpu), timing_(timing), irq_(irq), peripheral_(peripheral) {
  boot();
  cpu_.on_interrupt(kSystemInterrupt, [this](cpu::Cpu&, uint8_t) { system_service(); });
  cpu_.on_interrupt(trap::tick, [this](cpu::Cpu&, uint8_t) { tick(); });
  cpu_.on_interrupt(trap::preread, [this](cpu::Cpu& c, uint8_t) {
    ++preread_calls_;
    // Each queued result serves one call; once the queue is empty the program gets 0.
    uint8_t result = 0;
    if (!preread_results_.empty()) {
      result = preread_results_.front();
      preread_results_.pop_front();
    }
    c.set(Reg8::al, result);
  });
  cpu_.on_interrupt(trap::event, [this](cpu::Cpu&, uint8_t) { ++event_calls_; });
  cpu_.on_interrupt(trap::unserved, [this](cpu::Cpu&, uint8_t) { unserved_interrupt(); });
}

// The stub was entered through the vector table: IP, CS and FLAGS of the
// program are on the stack.
SegOff HandheldSystem::unserved_return() const {
  // SP points at the saved IP, with CS at SP+2 and FLAGS at SP+4. The cast keeps the offset inside
  // the stack segment when it passes FFFFh.
  const SegOff frame{cpu_.get(Reg::ss), cpu_.get(Reg::sp)};
  return SegOff{cpu_.read16(SegOff{frame.seg, static_cast<uint16_t>(frame.off + 2)}), cpu_.read16(frame)};
}

void HandheldSystem::unserved_interrupt() {
  // IP is already past the stub's two-byte INT. For vector 21h the stub lies at unserved_offset +
  // 42h and IP at + 44h, so (44h - 2) / 2 gives 21h back.
  const auto vector = static_cast<uint8_t>((cpu_.get(Reg::ip) - unserved_offset - 2) / 2);
  const SegOff back = unserved_return();
  // INT 3 is a single byte, so the byte just before the return address is the one that was
  // executed. If that address has a name, the general message below is used instead.
  const SegOff before{back.seg, static_cast<uint16_t>(back.off - 1)};
  if (vector == 3 && cpu_.read8(before) == empty_memory && address_name(*this, before.linear()).empty()) {
    throw UnservedInterrupt("the program ran into empty memory at " + describe_address(*this, before) +
                            ": a RET where a RETF was meant, or a jump to nowhere?");
  }
  // A software interrupt is the two bytes CDh, n in front of the return address. When they are
  // there the message gives the instruction's own address; otherwise, as after a hardware
  // interrupt, only the place it would return to is known.
  const SegOff call{back.seg, static_cast<uint16_t>(back.off - 2)};
  const bool int_n = cpu_.read8(call) == opcode_int && cpu_.read8(call.linear() + 1) == vector;
  char text[48];
  std::snprintf(text, sizeof text, "interrupt %02Xh is not served on the handheld", vector);
  throw UnservedInterrupt(std::string(text) + (int_n ? " (int at " : " (returning to ") +
                          describe_address(*this, int_n ? call : back) + ")");
}

void HandheldSystem::mark_empty_memory() {
  // Fills everything from the next free file paragraph up to the heap without consulting roms_, so
  // a ROM image already placed in that range would be overwritten. Files installed later simply
  // replace the filling.
  cpu_.write_bytes(SegOff{next_file_, 0}, std::vector<uint8_t>((layout::heap - next_file_) * 16u, empty_memory));
}

// Does by hand what an IRET would: restores IP, CS and FLAGS and drops their 6 bytes, so that the
// program goes on behind the interrupt. The return address has to be read before SP moves.
void HandheldSystem::leave_unserved_stub() {
  const SegOff back = unserved_return();
  const uint16_t sp = cpu_.get(Reg::sp);
  cpu_.set(Reg::flags, cpu_.read16(SegOff{cpu_.get(Reg::ss), static_cast<uint16_t>(sp + 4)}));
  cpu_.set(Reg::sp, static_cast<uint16_t>(sp + 6));
  cpu_.set(Reg::cs, back.seg);
  cpu_.set(Reg::ip, back.off);
}

void HandheldSystem::boot() {
  namespace L = layout;
  // The vectors below enter this code at tick_offset and iret_offset, so the padding must keep
  // each routine at its offset, and the stubs at unserved_offset must begin behind the last byte.
  const std::vector<uint8_t> code = {
      opcode_int, trap::tick, opcode_iret, 0x90,  // tick routine
      opcode_iret, 0x90, 0x90, 0x90,              // other hardware interrupts
      0xFB, 0xEB, 0xFE,                           // idle loop: sti, jmp $
  };
  cpu_.write_bytes(SegOff{L::system_code, 0}, code);
  // Every vector gets a stub of its own, because the stub's address is the only thing that tells
  // unserved_interrupt() which vector was taken.
  for (unsigned v = 0; v < 0x100; ++v) {
    const auto stub = static_cast<uint16_t>(unserved_offset + 2 * v);
    cpu_.write8(SegOff{L::system_code, stub}, opcode_int);
    cpu_.write8(SegOff{L::system_code, static_cast<uint16_t>(stub + 1)}, trap::unserved);
    cpu_.write16(v * 4, stub);
    cpu_.write16(v * 4 + 2, L::system_code);
  }
  // Has to follow the loop above, which pointed these eight vectors at the unserved stubs as well.
  for (unsigned v = 0; v < 8; ++v) {
    const uint16_t offset = v == 0 ? tick_offset : iret_offset;
    cpu_.write16((ports::irq_vector_base + v) * 4, offset);
    cpu_.write16((ports::irq_vector_base + v) * 4 + 2, L::system_code);
  }

  const uint32_t area = SegOff{L::system_area, 0}.linear();
  cpu_.write16(area + L::area::data_segment, L::system_data);
  cpu_.write16(area + L::area::directory_segment, L::directory);
  cpu_.write16(area + L::area::shadow, L::shadow_block);
  cpu_.write16(area + L::area::timer, L::timer_block);
  cpu_.write16(area + L::area::state, L::state_block);
  cpu_.write16(area + L::area::keyboard, L::keyboard_block);
  cpu_.write16(area + L::area::port_table, L::port_table);

  // The clearing comes before the defaults below, which it could otherwise wipe out.
  cpu_.write_bytes(sysdata(0), std::vector<uint8_t>(0x100, 0));
  cpu_.write8(sysdata(L::state_block + L::state::timeout_code), L::state::timeout_off);
  cpu_.write8(sysdata(L::keyboard_block + L::keyboard::code), L::keyboard::no_key);
  set_port_present(1, true);
  set_port_present(2, true);
  // The clock tick is the one interrupt the system runs with.
  cpu_.write8(sysdata(L::shadow_block + L::shadow::port_00), ports::irq_tick);
  irq_.write(ports::irq, ports::irq_tick);

  // An all-zero directory is an empty one, since a slot is free when its first byte is 0. This
  // must be done before SYOS is installed, as that searches the directory and adds to it.
  cpu_.write_bytes(SegOff{L::directory, 0}, std::vector<uint8_t>(0x10000, 0));
  constexpr uint16_t preread = 0, event = 8;
  // Two routines for far calls, hence the RETF at the end of each. The five zeros fill the first
  // one up to 8 bytes, so that the second starts at the offset in `event`.
  const std::vector<uint8_t> syos = {opcode_int, trap::preread, opcode_retf, 0, 0, 0, 0, 0,
                                     opcode_int, trap::event,   opcode_retf};
  syos_segment_ = install_file("SYOS", 'A', syos);
  cpu_.write16(area + L::area::preread_offset, preread);
  cpu_.write16(area + L::area::event_offset, event);
}

// File space is handed out upwards and never taken back: replacing a file clears its old directory
// entry but puts the new contents in fresh paragraphs. Repeated installs therefore fill the area
// in the end, and length_error reports that.
uint16_t HandheldSystem::install_file(std::string_view name, char type, std::span<const uint8_t> contents,
                                      uint16_t allocated_paras) {
  namespace L = layout;
  if (name.empty() || name.size() > name_length) throw std::invalid_argument("handheld file names have 1-4 characters");
  // Rounds up to whole paragraphs: 16 bytes take 1, 17 take 2. A larger allocated_paras raises the
  // figure, a smaller one has no effect.
  const auto content_paras = static_cast<uint32_t>((contents.size() + 15) / 16);
  const uint32_t paras = std::max<uint32_t>(content_paras, allocated_paras);
  // Files do not reach into the ROM area: one that would goes above it.
  if (next_file_ < L::rom_area && next_file_ + paras > L::rom_area) next_file_ = L::rom_area_end;
  // Tested before the old entry is removed, so a file that does not fit leaves its predecessor in
  // the directory.
  if (next_file_ + paras > L::heap) throw std::length_error("the handheld's RAM file area is full");
  remove_file(name);
  const uint16_t segment = next_file_;
  // An empty file still uses up one paragraph; without that the next file would get the same
  // segment.
  next_file_ = static_cast<uint16_t>(next_file_ + std::max<uint32_t>(paras, 1));
  // Clears the whole allocation first, so the space behind the contents reads as 0.
  cpu_.write_bytes(SegOff{segment, 0}, std::vector<uint8_t>(paras * 16, 0));
  cpu_.write_bytes(SegOff{segment, 0}, contents);

  orvel::mds::RomDirectoryEntry entry;
  entry.handheld_name = upper(name);
  entry.file_type = type;
  entry.allocated_paras = static_cast<uint16_t>(paras);
  entry.start_paragraph = segment;
  entry.actual_size = static_cast<uint32_t>(contents.size());
  add_directory_entry(entry.encode());
  return segment;
}

// Takes the lowest free slot, including one that a removed file left. The entry's first byte must
// not be 0, or the slot would still count as free.
void HandheldSystem::add_directory_entry(std::span<const uint8_t> entry) {
  for (unsigned i = 0; i < layout::directory_entries; ++i) {
    const uint32_t slot = directory_slot(i);
    if (cpu_.read8(slot) != 0) continue;
    cpu_.write_bytes(slot, entry);
    return;
  }
  throw std::length_error("the handheld directory is full");
}

// A range outside the ROM area throws, while an overlap with an earlier ROM returns false before
// anything is written. The image is cut to `paras` paragraphs or filled up with zeros.
bool HandheldSystem::install_rom(uint16_t base, uint16_t paras, std::span<const uint8_t> image, size_t files) {
  const uint32_t end = uint32_t{base} + paras;
  if (base < layout::rom_area || end > layout::rom_area_end) throw std::invalid_argument("a ROM outside the ROM area");
  for (const auto& [first, last] : roms_) {
    // Ranges exclude their end, so a ROM at 100h-200h and one at 200h-300h would be neighbours,
    // not an overlap.
    if (base < last && first < end) return false;
  }
  roms_.emplace_back(base, static_cast<uint16_t>(end));
  constexpr size_t entry_size = orvel::mds::RomDirectoryEntry::kSize;
  const size_t bytes = std::min<size_t>(image.size(), size_t{paras} * 16);
  cpu_.write_bytes(SegOff{base, 0}, std::vector<uint8_t>(size_t{paras} * 16, 0));
  cpu_.write_bytes(SegOff{base, 0}, image.first(bytes));
  // The image starts with its own directory. Entry 0 is passed over, and the loop stops at an
  // entry that the image does not hold whole. Entries are copied unchanged, so their start
  // paragraphs must already be real segments.
  for (size_t i = 1; i <= files && (i + 1) * entry_size <= bytes; ++i) {
    add_directory_entry(image.subspan(i * entry_size, entry_size));
  }
  return true;
}

namespace {
DirectoryEntry entry_of(const std::vector<uint8_t>& bytes) {
  const auto d = orvel::mds::RomDirectoryEntry::decode(bytes.data());
  return DirectoryEntry{d.handheld_name, d.file_type, d.allocated_paras, d.start_paragraph, d.actual_size};
}
}  // namespace

// The name is a pattern as in find first, and the match in the lowest slot wins.
std::optional<DirectoryEntry> HandheldSystem::find_file(std::string_view name) const {
  const std::string pattern = upper(name);
  for (unsigned i = 0; i < layout::directory_entries; ++i) {
    if (cpu_.read8(directory_slot(i)) == 0) continue;  // a free slot, most of the 4096
    const auto e = cpu_.read_bytes(directory_slot(i), orvel::mds::RomDirectoryEntry::kSize);
    if (name_matches(e.data(), pattern)) return entry_of(e);
  }
  return std::nullopt;
}

std::vector<DirectoryEntry> HandheldSystem::directory() const {
  std::vector<DirectoryEntry> entries;
  for (unsigned i = 0; i < layout::directory_entries; ++i) {
    if (cpu_.read8(directory_slot(i)) == 0) continue;
    entries.push_back(entry_of(cpu_.read_bytes(directory_slot(i), orvel::mds::RomDirectoryEntry::kSize)));
  }
  return entries;
}

// Clears the entry of every file that fits the pattern, not just the first. The contents stay in
// memory and their paragraphs are not reused.
void HandheldSystem::remove_file(std::string_view name) {
  const std::string pattern = upper(name);
  for (unsigned i = 0; i < layout::directory_entries; ++i) {
    const uint32_t slot = directory_slot(i);
    if (cpu_.read8(slot) == 0) continue;
    const auto e = cpu_.read_bytes(slot, name_length);
    if (name_matches(e.data(), pattern)) {
      cpu_.write_bytes(slot, std::vector<uint8_t>(orvel::mds::RomDirectoryEntry::kSize, 0));
    }
  }
}

// ---------------------------------------------------------------------------
// Interrupt 1Ah

void HandheldSystem::system_service() {
  // The registers are noted before the service runs, because allocation overwrites AL and CX.
  // Failed and unknown calls are logged too, with the status they left in AL.
  ServiceCall call{cpu_.get(Reg8::ah), cpu_.get(Reg8::al), cpu_.get(Reg::bx), cpu_.get(Reg::cx), 0};
  switch (call.service) {
    case service::allocate: allocate(); break;
    case service::free: free_block(); break;
    case service::find_first: find(true); break;
    case service::find_next: find(false); break;
    default: cpu_.set(Reg8::al, system_error::unknown_service); break;
  }
  call.result = cpu_.get(Reg8::al);
  calls_.push_back(call);
}

void HandheldSystem::allocate() {
  const uint8_t owner = cpu_.get(Reg8::al);
  const uint16_t paras = cpu_.get(Reg::bx);
  // A set allocation_error_ makes every request fail with that code, whatever its size, and leaves
  // the heap as it was.
  if (allocation_error_) {
    cpu_.set(Reg8::al, allocation_error_);
    return;
  }
  // First fit in the heap; blocks_ is kept in address order.
  uint32_t at = layout::heap;
  auto it = blocks_.begin();
  for (; it != blocks_.end(); ++it) {
    // `at` is the end of the previous block. With 10h paragraphs used at the heap's start and the
    // next block at +18h, a request for 8 takes the gap and one for 9 looks further on. The blocks
    // must stay sorted and apart, or this unsigned difference would wrap.
    if (it->segment - at >= paras) break;
    at = uint32_t{it->segment} + it->paras;
  }
  // The sum has 32 bits, so a request for FFFFh paragraphs is refused instead of wrapping round to
  // a low segment.
  if (paras == 0 || at + paras > layout::heap_end) {
    cpu_.set(Reg8::al, system_error::no_memory);
    return;
  }
  const auto segment = static_cast<uint16_t>(at);
  // `it` is the first block behind the gap, or the end, so inserting there keeps the address
  // order.
  blocks_.insert(it, MemoryBlock{segment, paras, owner});
  cpu_.write_bytes(SegOff{segment, 0}, std::vector<uint8_t>(uint32_t{paras} * 16, allocation_fill_));
  // An owner number in this range is also a port number, and the port's entry remembers the
  // segment. A second block for the same owner replaces the first one's segment there.
  if (owner >= 1 && owner < layout::port_count) {
    cpu_.write16(port_entry_at(owner) + layout::port_entry::owner_segment, segment);
  }
  cpu_.set(Reg::cx, segment);
  cpu_.set(Reg8::al, 0);
}

void HandheldSystem::free_block() {
  const uint16_t segment = cpu_.get(Reg::cx);
  // CX must be exactly the segment that the allocation returned; an address inside a block is
  // refused, and so is a block already freed.
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const MemoryBlock& b) { return b.segment == segment; });
  if (it == blocks_.end()) {
    cpu_.set(Reg8::al, system_error::bad_block);
    return;
  }
  // The port no longer has the owner's data segment that the allocation recorded.
  const uint8_t owner = it->owner;
  if (owner >= 1 && owner < layout::port_count) {
    const uint32_t word = port_entry_at(owner) + layout::port_entry::owner_segment;
    // The word may by now name a later block of the same owner, which must stay recorded.
    if (cpu_.read16(word) == segment) cpu_.write16(word, 0);
  }
  blocks_.erase(it);
  cpu_.set(Reg8::al, 0);
}

// The whole state of a search is in the program's record at DS:DX: next slot in bytes 0-1, name in
// 2-5, type in 7, start paragraph in 8-9, pattern in 10-13. Find next relies on that record being
// unchanged, and searches with separate records do not disturb one another. A find first without a
// match leaves the record untouched.
void HandheldSystem::find(bool first) {
  namespace L = layout;
  const SegOff record{cpu_.get(Reg::ds), cpu_.get(Reg::dx)};
  std::string pattern;
  uint32_t next = 0;
  if (first) {
    const SegOff text{cpu_.get(Reg::es), cpu_.get(Reg::bx)};
    for (unsigned i = 0; i < name_length; ++i) {
      const uint8_t c = cpu_.read8(text.linear() + i);
      if (ends_name(c)) break;
      pattern += static_cast<char>(std::toupper(c));
    }
  } else {
    const auto r = cpu_.read_bytes(record, record_size);
    // A slot number at or beyond the directory's end skips the loop below and gives no_file.
    next = r[0] | r[1] << 8;
    for (unsigned i = 0; i < name_length && r[10 + i]; ++i) pattern += static_cast<char>(r[10 + i]);
  }
  for (uint32_t i = next; i < L::directory_entries; ++i) {
    if (cpu_.read8(directory_slot(i)) == 0) continue;
    const auto e = cpu_.read_bytes(directory_slot(i), orvel::mds::RomDirectoryEntry::kSize);
    if (!name_matches(e.data(), pattern)) continue;
    const auto entry = orvel::mds::RomDirectoryEntry::decode(e.data());
    std::vector<uint8_t> r(record_size, 0);
    // Stores the slot to go on from: after a match in slot 4 the word is 5, so the same file is
    // not found twice.
    r[0] = static_cast<uint8_t>(i + 1);
    r[1] = static_cast<uint8_t>((i + 1) >> 8);
    std::copy_n(e.begin(), name_length, r.begin() + 2);
    r[7] = static_cast<uint8_t>(entry.file_type);
    orvel::mds::put_word(&r[8], entry.start_paragraph);
    std::copy(pattern.begin(), pattern.end(), r.begin() + 10);
    cpu_.write_bytes(record, r);
    cpu_.set(Reg8::al, 0);
    return;
  }
  if (!first) {
    // Keep find next failing once the directory has been walked through.
    cpu_.write16(record, static_cast<uint16_t>(L::directory_entries));
  }
  cpu_.set(Reg8::al, system_error::no_file);
}

// ---------------------------------------------------------------------------
// Clock tick

void HandheldSystem::tick() {
  namespace L = layout;
  irq_.write(ports::irq_clear, static_cast<uint8_t>(~ports::irq_tick));
  ++ticks_;
  const uint32_t code = sysdata(L::state_block + L::state::timeout_code);
  if (cpu_.read8(code) == L::state::timeout_armed) {
    const uint32_t countdown = sysdata(L::timer_block + L::timer::countdown);
    const uint16_t left = cpu_.read16(countdown);
    // A countdown of 2 goes to 1 on this tick, and on the next it goes to 0 and raises the event.
    // One that is already 0 raises it at once instead of wrapping to FFFFh. The code is then
    // switched off, so the event comes once per arming.
    if (left > 0) cpu_.write16(countdown, static_cast<uint16_t>(left - 1));
    if (left <= 1) {
      cpu_.write8(code, L::state::timeout_off);
      raise_event(L::event_timeout);
    }
  }
  // While the busy byte is FFh the tone counts stand still here, and the beeper bits keep their
  // last state.
  const bool barcode_counts = cpu_.read8(sysdata(L::state_block + L::state::barcode_busy)) == 0xFF;
  if (ticks_ % timing_.ticks_per_tone_count == 0 && !barcode_counts) count_tones();
}

// Tone 1 goes first and cancels a waiting tone 2. The beeper bits are set on the count that lowers
// a tone and cleared on the first count that finds both at 0: a tone of 1 is switched on by one
// count and off by the next.
void HandheldSystem::count_tones() {
  namespace L = layout;
  const uint32_t tone_1 = sysdata(L::timer_block + L::timer::tone_1);
  const uint32_t tone_2 = sysdata(L::timer_block + L::timer::tone_2);
  uint8_t bits = 0;
  if (const uint16_t t1 = cpu_.read16(tone_1)) {
    cpu_.write16(tone_1, static_cast<uint16_t>(t1 - 1));
    cpu_.write16(tone_2, 0);
    ++tone_1_countdowns_;
    bits = ports::periph_beeper;
  } else if (const uint16_t t2 = cpu_.read16(tone_2)) {
    cpu_.write16(tone_2, static_cast<uint16_t>(t2 - 1));
    ++tone_2_countdowns_;
    bits = ports::periph_beeper | ports::periph_high_tone;
  }
  const uint8_t shadow = shadow_port_0b();
  // Replaces just the two beeper bits; the rest of the port comes from the shadow. The port is
  // written only on a change.
  const auto value = static_cast<uint8_t>((shadow & ~(ports::periph_beeper | ports::periph_high_tone)) | bits);
  if (value != shadow) write_peripheral_shadowed(value);
}

// Shadow and port must change together, since count_tones() builds the next port value from the
// shadow.
void HandheldSystem::write_peripheral_shadowed(uint8_t value) {
  cpu_.write8(sysdata(layout::shadow_block + layout::shadow::port_0b), value);
  peripheral_.write(ports::peripheral, value);
}

// ---------------------------------------------------------------------------
// State seen and set from outside

uint16_t HandheldSystem::port_params_segment(unsigned port) const { return cpu_.read16(sysdata(static_cast<uint16_t>(2 * port))); }

// Empty when the port's word in the system data is 0, which means that no parameter segment is
// set.
std::vector<uint8_t> HandheldSystem::port_params(unsigned port) const {
  const uint16_t segment = port_params_segment(port);
  if (segment == 0) return {};
  return cpu_.read_bytes(SegOff{segment, 0}, 16);
}

uint8_t HandheldSystem::events() const { return cpu_.read8(sysdata(layout::shadow_block + layout::shadow::events)); }
uint8_t HandheldSystem::shadow_port_00() const { return cpu_.read8(sysdata(layout::shadow_block + layout::shadow::port_00)); }
uint8_t HandheldSystem::shadow_port_0b() const { return cpu_.read8(sysdata(layout::shadow_block + layout::shadow::port_0b)); }

// Every number other than 1 reads tone 2.
uint16_t HandheldSystem::tone_ticks(unsigned tone) const {
  return cpu_.read16(sysdata(layout::timer_block + (tone == 1 ? layout::timer::tone_1 : layout::timer::tone_2)));
}

uint16_t HandheldSystem::port_entry_word(unsigned port, uint16_t offset) const {
  return cpu_.read16(port_entry_at(port) + offset);
}

// Adds to the events already pending, which stay set.
void HandheldSystem::raise_event(uint8_t bits) {
  const uint32_t at = sysdata(layout::shadow_block + layout::shadow::events);
  cpu_.write8(at, cpu_.read8(at) | bits);
}

// There is room for one key: a second press replaces the first, and the key stays down until
// release_key().
void HandheldSystem::press_key(uint8_t code) {
  cpu_.write8(sysdata(layout::keyboard_block + layout::keyboard::code), code);
  cpu_.write8(sysdata(layout::keyboard_block + layout::keyboard::state), layout::keyboard::pressed);
}

void HandheldSystem::release_key() {
  cpu_.write8(sysdata(layout::keyboard_block + layout::keyboard::state), 0);
  cpu_.write8(sysdata(layout::keyboard_block + layout::keyboard::code), layout::keyboard::no_key);
}

// Changes the setting alone; the countdown that tick() lowers and the armed code are separate and
// stay as they are.
void HandheldSystem::set_timeout(uint16_t ticks) { cpu_.write16(sysdata(layout::timer_block + layout::timer::timeout_setting), ticks); }

// Touches only the present bit, so the other flags of the port survive.
void HandheldSystem::set_port_present(unsigned port, bool present) {
  const uint32_t flags = port_entry_at(port) + layout::port_entry::flags;
  const uint8_t value = cpu_.read8(flags);
  cpu_.write8(flags, present ? value | layout::port_entry::present : value & ~layout::port_entry::present);
}

}  // namespace kit::handheld
