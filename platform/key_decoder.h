#pragma once
// Turns the bytes a terminal sends for key presses into PC keyboard BIOS key
// codes. Cursor and function keys arrive as escape sequences (CSI "ESC [" or
// SS3 "ESC O"), Alt keys as Esc and the key; a lone Esc is told apart from
// both by the pause after it.
#include <map>
#include <optional>
#include <string>

#include "platform/bios_keys.h"

namespace platform {

// Where the decoder takes its bytes from.
class ByteSource {
 public:
  static constexpr int timed_out = -1;
  static constexpr int ended = -2;
  static constexpr int wait_forever = -1;
  virtual ~ByteSource() = default;
  // The next byte (0-255), timed_out when nothing came within timeout_ms
  // milliseconds, ended when the input is closed.
  virtual int next_byte(int timeout_ms) = 0;
};

// Escape sequences and the key each one stands for.
class KeySequenceTable {
 public:
  // The spellings of xterm-class terminals in both cursor-key modes, the
  // VT220 and rxvt function keys and those of the Linux console.
  static KeySequenceTable xterm_class();
  // The sequences the terminal's own description (terminfo, for $TERM) lists,
  // with the xterm-class spellings behind them.
  static KeySequenceTable for_current_terminal();

  // Adds a sequence unless it is known already: the first description wins.
  void add(const std::string& sequence, bios_key::Code code);
  std::optional<bios_key::Code> find(const std::string& sequence) const;

 private:
  std::map<std::string, bios_key::Code> codes_;
};

class KeyDecoder {
 public:
  // How long the rest of a sequence may take after its Esc.
  static constexpr int sequence_wait_ms = 100;

  explicit KeyDecoder(KeySequenceTable table) : table_(std::move(table)) {}

  // Reads one key; nothing when the input ended before a key began.
  std::optional<bios_key::Code> read(ByteSource& source);

 private:
  int next(ByteSource& source, int timeout_ms);
  bios_key::Code read_escape(ByteSource& source);
  bios_key::Code skip_multibyte_character(ByteSource& source, int lead);

  KeySequenceTable table_;
  int pending_ = ByteSource::timed_out;  // a byte read ahead, or none
};

}  // namespace platform
