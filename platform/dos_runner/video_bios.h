#pragma once
// A model of the PC video BIOS (int 10h) as far as the kit's DOS programs use
// it: the extension functions AH = 6Fh of the maker's display adapter.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/cpu/cpu.h"

namespace kit::dos {

// The BX that the video BIOS of a TARSIN computer answers to AX = 6F00h.
extern const uint16_t tarsin_signature;

enum class Machine {
  tarsin_kaleido,        // the maker's computer with the KALEIDO adapter
  tarsin_other_adapter,  // the maker's computer with another adapter
  plain_pc,              // a PC whose video BIOS has no functions 6Fh
};

// Parses "kaleido", "other-adapter" or "plain"; nullopt for anything else.
std::optional<Machine> machine_named(std::string_view name);

struct VideoBiosRegisters {
  uint16_t ax, bx, cx, dx;
  bool operator==(const VideoBiosRegisters&) const = default;
};

struct VideoBiosCall {
  VideoBiosRegisters in;   // as the program called
  VideoBiosRegisters out;  // as the BIOS returned
};

class VideoBios {
 public:
  // Functions of group 6Fh.
  static constexpr uint16_t query_machine = 0x6F00;    // out: BX signature
  static constexpr uint16_t query_adapter = 0x6F01;    // out: AL adapter letter, AH revision
  static constexpr uint16_t select_charset = 0x6F03;   // in: BX character set
  static constexpr uint8_t kaleido_letter = 'A';
  static constexpr uint8_t other_adapter_letter = 'M';
  static constexpr uint8_t adapter_revision = 0x01;

  explicit VideoBios(Machine machine, uint16_t signature = tarsin_signature);

  // Serves one int 10h: records it and answers as the machine would.  A
  // function outside group 6Fh is not modelled: it is recorded and throws
  // NotServed.
  void serve(cpu::Cpu& cpu);

  const std::vector<VideoBiosCall>& calls() const { return calls_; }
  // The character set the KALEIDO adapter was last told to show (BX of
  // 6F03h), nullopt while it shows the one it started with.
  std::optional<uint16_t> selected_charset() const { return selected_charset_; }

 private:
  Machine machine_;
  uint16_t signature_;
  std::vector<VideoBiosCall> calls_;
  std::optional<uint16_t> selected_charset_;
};

class NotServed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kit::dos
