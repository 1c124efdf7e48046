#pragma once
// Port numbers and bits of the handheld's hardware, as the device models and
// their tests name them.

#include <cstdint>

namespace kit::handheld::ports {

inline constexpr uint8_t irq = 0x00;            // read: request bits; write: enable bits
inline constexpr uint8_t irq_clear = 0x01;      // write: AND mask for the request bits
inline constexpr uint8_t timer_count = 0x04;    // 04h low, 05h high
inline constexpr uint8_t timer_control = 0x06;
inline constexpr uint8_t timer_latch = 0x07;
inline constexpr uint8_t timer_restart = 0x08;
inline constexpr uint8_t rate = 0x0A;
inline constexpr uint8_t peripheral = 0x0B;
inline constexpr uint8_t usart_data = 0x10;
inline constexpr uint8_t usart_control = 0x11;

// Request and enable bits of port 00h; request bit n enters vector 50h + n.
inline constexpr uint8_t irq_tick = 0x01;
inline constexpr uint8_t irq_gap = 0x02;
inline constexpr uint8_t irq_barcode = 0x04;
inline constexpr uint8_t irq_serial = 0x08;
inline constexpr uint8_t irq_vector_base = 0x50;

// Port 0Bh
inline constexpr uint8_t periph_beeper = 0x01;      // tone bits 01: tone 1
inline constexpr uint8_t periph_high_tone = 0x02;   // tone bits 11: tone 2
inline constexpr uint8_t periph_serial_on = 0x04;
inline constexpr uint8_t periph_barcode_on = 0x18;  // both bits
inline constexpr uint8_t periph_barcode_line = 0x01;  // read: 1 = idle

// 8251 status bits (port 11h read)
inline constexpr uint8_t usart_tx_ready = 0x01;
inline constexpr uint8_t usart_rx_ready = 0x02;
inline constexpr uint8_t usart_tx_empty = 0x04;
inline constexpr uint8_t usart_parity_error = 0x08;
inline constexpr uint8_t usart_overrun = 0x10;
inline constexpr uint8_t usart_framing_error = 0x20;
inline constexpr uint8_t usart_dsr = 0x80;
inline constexpr uint8_t usart_errors = 0x38;

}  // namespace kit::handheld::ports
