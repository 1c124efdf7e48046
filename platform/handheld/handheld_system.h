#pragma once
// The handheld's operating system, as far as the handheld programs meet it:
// the system area at 0016h and the system data segment with its blocks, the
// interrupt 1Ah services, the clock tick routine, the RAM file system with
// its directory, and the system file "SYOS".
//
// The directory's 16-byte entries have the layout of a ROM directory entry
// (name padded with blanks, type, paragraphs, paragraph address, size).
//
// Interrupt 1Ah (service in AH; AL = 0 on success, else an error code; every
// register but AX and the results is kept):
//   0Bh allocate   AL owner, BX paragraphs -> CX segment. Owner n (1-4)
//                  also records the segment in word +5 of port n's entry.
//                  Fails with 08h when the memory is used up.
//   0Ch free       CX segment; 09h when CX is not an allocated block. A port's
//                  word +5 that names the block goes back to 0.
//   16h find first ES:BX name text, DS:DX 14-byte record; 12h no match.
//   17h find next  DS:DX the record of the previous match; 12h no more.
//   others         01h.
// The name text is up to four name characters, ended by NUL, a blank, CR,
// ";" or ","; "?" matches any character, "*" the rest; letters match in
// either case. The record holds at bytes 0-1 where the next search goes on,
// 2-5 the file name, 7 the type letter, 8-9 the paragraph address, 10-13 the
// name text (padded with 00h).
//
// Clock tick (vector 50h): clears request bit 0; counts the armed time-out
// down (time-out code C8h) and, when it runs out, sets event bit 3 and the
// code to FFh; on every second tick, unless the bar-code busy flag is FFh
// (the bar-code handler counts then), counts the tones down and drives the
// tone bits of port 0Bh (tone 1: 01, tone 2: 11, off: 00), through the shadow.
//
// "SYOS" is a RAM file of type A; its pre-read routine returns AL = 0 (or
// the results set by set_preread_results, one per call) and its event routine
// does nothing; both are counted.

#include "platform/cpu/cpu.h"
#include "platform/handheld/interrupt_controller.h"
#include "platform/handheld/memory_map.h"
#include "platform/handheld/peripheral_control.h"
#include "platform/handheld/timing.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit::handheld {

inline constexpr uint8_t kSystemInterrupt = 0x1A;
namespace service {
inline constexpr uint8_t allocate = 0x0B;
inline constexpr uint8_t free = 0x0C;
inline constexpr uint8_t find_first = 0x16;
inline constexpr uint8_t find_next = 0x17;
}  // namespace service
namespace system_error {
inline constexpr uint8_t unknown_service = 0x01;
inline constexpr uint8_t no_memory = 0x08;
inline constexpr uint8_t bad_block = 0x09;
inline constexpr uint8_t no_file = 0x12;
}  // namespace system_error

// Software interrupts through which the system's routines reach the simulator.
namespace trap {
inline constexpr uint8_t tick = 0xE0;
inline constexpr uint8_t preread = 0xE1;
inline constexpr uint8_t event = 0xE2;
inline constexpr uint8_t unserved = 0xEF;  // the stub of every vector no one serves
}  // namespace trap

// A program entered an interrupt vector that neither the system nor a
// program serves.
class UnservedInterrupt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MemoryBlock {
  uint16_t segment;
  uint16_t paras;
  uint8_t owner;
};

struct DirectoryEntry {
  std::string name;  // without padding
  char type;
  uint16_t paras;
  uint16_t segment;
  uint32_t size;
};

struct ServiceCall {
  uint8_t service;  // AH
  uint8_t al;       // AL at the call
  uint16_t bx;
  uint16_t cx;
  uint8_t result;   // AL on return
};

class HandheldSystem {
 public:
  HandheldSystem(cpu::Cpu& cpu, const Timing& timing, InterruptController& irq, PeripheralControl& peripheral);

  // RAM files: the contents go to the next free paragraphs of the file area,
  // `allocated_paras` of them (at least the contents), with a directory entry.
  uint16_t install_file(std::string_view name, char type, std::span<const uint8_t> contents,
                        uint16_t allocated_paras = 0);
  // A ROM image of `paras` paragraphs at segment `base` in the ROM area, and
  // its first `files` directory entries (image offset 10h on) copied into the
  // handheld directory. False when the place overlaps a ROM already there.
  bool install_rom(uint16_t base, uint16_t paras, std::span<const uint8_t> image, size_t files);
  std::optional<DirectoryEntry> find_file(std::string_view name) const;
  // Every used directory entry, in directory order.
  std::vector<DirectoryEntry> directory() const;
  void remove_file(std::string_view name);

  // The allocate service.
  const std::vector<MemoryBlock>& blocks() const { return blocks_; }
  // Every following allocation fails with `error` (0: allocate again).
  void fail_allocations(uint8_t error) { allocation_error_ = error; }
  // The byte a new block is filled with.
  void set_allocation_fill(uint8_t fill) { allocation_fill_ = fill; }
  const std::vector<ServiceCall>& service_calls() const { return calls_; }

  // What the system area says.
  uint16_t port_params_segment(unsigned port) const;
  std::vector<uint8_t> port_params(unsigned port) const;  // the 16 bytes, empty if none
  uint8_t events() const;
  uint8_t shadow_port_00() const;
  uint8_t shadow_port_0b() const;
  uint16_t tone_ticks(unsigned tone) const;
  uint16_t port_entry_word(unsigned port, uint16_t offset) const;

  // What the world does to the handheld.
  void raise_event(uint8_t bits);
  void press_key(uint8_t code);
  void release_key();
  void set_timeout(uint16_t ticks);
  void set_port_present(unsigned port, bool present);
  void set_preread_results(std::vector<uint8_t> results) { preread_results_.assign(results.begin(), results.end()); }

  unsigned preread_calls() const { return preread_calls_; }
  unsigned event_routine_calls() const { return event_calls_; }
  uint64_t ticks() const { return ticks_; }
  // How often the system's tick has counted tone 1 or 2 down.
  unsigned tone_countdowns(unsigned tone) const { return tone == 1 ? tone_1_countdowns_ : tone_2_countdowns_; }

  // Where the idle loop and the SYOS routines are.
  cpu::SegOff idle_loop() const { return {layout::system_code, idle_offset}; }
  // The idle loop is STI, then JMP $ at this offset from its start.
  static constexpr uint16_t idle_jump = 1;
  uint16_t syos_segment() const { return syos_segment_; }
  // Fills the file and ROM areas after the files installed so far with INT 3,
  // so that a program that runs into memory no file holds stops there ("the
  // program ran into empty memory"); files and ROMs installed later clear
  // their own paragraphs. (Tests that use free memory as scratch leave it.)
  void mark_empty_memory();
  // After an UnservedInterrupt: the program back where it entered the vector.
  void leave_unserved_stub();

 private:
  static constexpr uint16_t tick_offset = 0x00;
  static constexpr uint16_t iret_offset = 0x04;
  static constexpr uint16_t idle_offset = 0x08;
  // Vector n without a routine points at the stub INT EFh at this offset + 2n.
  static constexpr uint16_t unserved_offset = 0x100;

  void boot();
  void system_service();
  void tick();
  [[noreturn]] void unserved_interrupt();
  cpu::SegOff unserved_return() const;
  void count_tones();
  void allocate();
  void free_block();
  void find(bool first);
  uint32_t sysdata(uint16_t offset) const { return cpu::SegOff{layout::system_data, offset}.linear(); }
  // Linear address of port `port`'s entry in the port table.
  uint32_t port_entry_at(unsigned port) const {
    return sysdata(static_cast<uint16_t>(layout::port_table + port * layout::port_entry_size));
  }
  static uint32_t directory_slot(unsigned index) {
    return cpu::SegOff{layout::directory, static_cast<uint16_t>(index * 16)}.linear();
  }
  void write_peripheral_shadowed(uint8_t value);
  void add_directory_entry(std::span<const uint8_t> entry);

  cpu::Cpu& cpu_;
  const Timing& timing_;
  InterruptController& irq_;
  PeripheralControl& peripheral_;
  std::vector<MemoryBlock> blocks_;
  uint16_t next_file_ = layout::file_area;
  std::vector<std::pair<uint16_t, uint16_t>> roms_;  // first and end paragraph of each ROM
  uint16_t syos_segment_ = 0;
  uint8_t allocation_error_ = 0;
  uint8_t allocation_fill_ = 0;
  std::vector<ServiceCall> calls_;
  std::deque<uint8_t> preread_results_;
  unsigned preread_calls_ = 0;
  unsigned event_calls_ = 0;
  uint64_t ticks_ = 0;
  unsigned tone_1_countdowns_ = 0;
  unsigned tone_2_countdowns_ = 0;
};

}  // namespace kit::handheld
