#pragma once
// Where the simulated handheld keeps things in its 1 MB, and the offsets of
// the system area and its blocks as the handheld programs see them.

#include <cstdint>

namespace kit::handheld::layout {

// System area: words at 0016h:offset.
inline constexpr uint16_t system_area = 0x0016;
namespace area {
inline constexpr uint16_t data_segment = 0x00;
inline constexpr uint16_t directory_segment = 0x08;
inline constexpr uint16_t shadow = 0x14;
inline constexpr uint16_t timer = 0x18;
inline constexpr uint16_t state = 0x1A;
inline constexpr uint16_t keyboard = 0x1C;
inline constexpr uint16_t port_table = 0x24;
inline constexpr uint16_t preread_offset = 0x36;
inline constexpr uint16_t event_offset = 0x3A;
}  // namespace area

// System data segment: word 0 the bar-code bit time, word 2 * n the segment
// of port n's parameter block, then the blocks.
inline constexpr uint16_t system_data = 0x0040;
inline constexpr uint16_t shadow_block = 0x20;
inline constexpr uint16_t timer_block = 0x30;
inline constexpr uint16_t state_block = 0x40;
inline constexpr uint16_t keyboard_block = 0x50;
inline constexpr uint16_t port_table = 0x70;
inline constexpr unsigned port_count = 5;
inline constexpr unsigned port_entry_size = 12;

namespace shadow {
inline constexpr uint16_t port_0b = 2;
inline constexpr uint16_t port_00 = 3;
inline constexpr uint16_t events = 4;
}  // namespace shadow
namespace timer {
inline constexpr uint16_t timeout_setting = 2;
inline constexpr uint16_t tone_1 = 6;
inline constexpr uint16_t tone_2 = 8;
inline constexpr uint16_t countdown = 0x0B;
}  // namespace timer
namespace state {
inline constexpr uint16_t barcode_busy = 5;
inline constexpr uint16_t timeout_code = 0x0D;
inline constexpr uint8_t timeout_armed = 0xC8;
inline constexpr uint8_t timeout_off = 0xFF;
}  // namespace state
namespace keyboard {
inline constexpr uint16_t code = 0x15;
inline constexpr uint16_t state = 0x16;
inline constexpr uint8_t pressed = 5;
inline constexpr uint8_t no_key = 0x1F;  // the code while no key is down
}  // namespace keyboard
namespace port_entry {
inline constexpr uint16_t flags = 0;
inline constexpr uint8_t present = 0x10;
inline constexpr uint16_t owner_segment = 5;
inline constexpr uint16_t lower_code = 8;
inline constexpr uint16_t lower_data = 0x0A;
}  // namespace port_entry

// Event flags (shadow block +4)
inline constexpr uint8_t event_system = 0x01;
inline constexpr uint8_t event_timeout = 0x08;
inline constexpr uint8_t event_system_4 = 0x10;
inline constexpr uint8_t event_timeout_armed = 0x20;

// The system's own code: interrupt routines that trap into the simulator,
// in a segment of its own above every program's memory.
inline constexpr uint16_t system_code = 0xB000;

// The handheld directory: 16-byte entries over a whole 64 KB segment, in the
// layout of a ROM directory entry (formats/mds_layout.h).
inline constexpr uint16_t directory = 0x0100;
inline constexpr unsigned directory_entries = 0x10000 / 16;

// RAM files, below and above the ROM area (four places of 32 KB, where ROM
// images stand at their directory numbers), then the memory the allocate
// service hands out.
inline constexpr uint16_t file_area = 0x1100;
inline constexpr uint16_t rom_area = 0x2000;
inline constexpr uint16_t rom_area_end = 0x4000;
inline constexpr uint16_t heap = 0x5000;
inline constexpr uint16_t heap_end = 0x9000;

// Stack of the calls the simulator makes (from the top down), the client
// area below it for the buffers and texts those calls pass (HandlerClient),
// and the BASIC run time.
inline constexpr uint16_t stack_segment = 0x9000;
inline constexpr uint16_t stack_top = 0xFFF0;
inline constexpr uint16_t client_segment = 0x9000;
inline constexpr uint16_t basic_runtime = 0xA000;

}  // namespace kit::handheld::layout
