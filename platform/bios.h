// platform/bios.h - the two PC BIOS services of the converter's screen.
//
//   platform::bios()          the process-wide services (host unless a test set its own)
//   Bios::set_cursor(r, c)    video BIOS int 10h function 02h, page 0; rows and columns
//                             from 0; the host writes an absolute cursor move
//   Bios::read_key()          keyboard BIOS int 16h function 00h: waits for one key and
//                             returns scan code (high byte) and character (low byte)
//   Bios::cursor_move_text(r, c)  the console text set_cursor writes, for a caller that
//                             puts moves and text together into one write; nullopt for a
//                             BIOS that moves the cursor otherwise (then set_cursor it is)
//
// The host keyboard (host_keyboard.cpp) reads keys through the terminal key decoder
// (terminal_keys.h); key codes are in bios_keys.h.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/console.h"
#include "platform/scoped_service.h"

namespace platform {

class Bios {
 public:
  virtual ~Bios() = default;
  virtual void set_cursor(int row, int column) = 0;
  virtual std::uint16_t read_key() = 0;
  virtual std::optional<CursorMove> cursor_move_text(int row, int column) const {
    (void)row;
    (void)column;
    return std::nullopt;
  }
};

class HostBios : public Bios {
 public:
  void set_cursor(int row, int column) override;
  std::uint16_t read_key() override;
  std::optional<CursorMove> cursor_move_text(int row, int column) const override {
    return cursor_move_sequence(row, column);
  }
};

Bios& bios();
Bios* set_bios(Bios* replacement);

using ScopedBios = ScopedService<Bios, set_bios>;

}  // namespace platform
