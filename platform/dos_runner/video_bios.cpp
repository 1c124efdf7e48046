/*
 * Models the video BIOS by acting on the CPU's registers directly. Each call to serve() takes a
 * snapshot of AX to DX, lets the chosen machine change them, and logs the pair. The high byte of
 * AX picks the group and the whole of AX the function.
 */
#include "platform/dos_runner/video_bios.h"

#include <cstdio>
#include <string>

namespace kit::dos {

using cpu::Reg;

const uint16_t tarsin_signature = KIT_TARSIN_SIGNATURE;

std::optional<Machine> machine_named(std::string_view name) {
  if (name == "kaleido") return Machine::tarsin_kaleido;
  if (name == "other-adapter") return Machine::tarsin_other_adapter;
  if (name == "plain") return Machine::plain_pc;
  return std::nullopt;
}

VideoBios::VideoBios(Machine machine, uint16_t signature) : machine_(machine), signature_(signature) {}

namespace {

VideoBiosRegisters registers_of(const cpu::Cpu& cpu) {
  return {cpu.get(Reg::ax), cpu.get(Reg::bx), cpu.get(Reg::cx), cpu.get(Reg::dx)};
}

}  // namespace

void VideoBios::serve(cpu::Cpu& cpu) {
  const VideoBiosRegisters in = registers_of(cpu);
  const uint8_t function = static_cast<uint8_t>(in.ax >> 8);
  if (function != 0x6F) {
    calls_.push_back({in, in});
    // The refused call is already in calls() with out equal to in, so it can still be seen after
    // the throw.
    char text[80];
    std::snprintf(text, sizeof text, "video BIOS function %02Xh (int 10h, AX=%04Xh) is not served", function, in.ax);
    throw NotServed(text);
  }
  // A BIOS without the extension returns from any 6Fh call unchanged; the
  // maker's BIOS leaves unknown subfunctions alone as well.
  if (machine_ != Machine::plain_pc) {
    switch (in.ax) {
      case query_machine:
        cpu.set(Reg::bx, signature_);
        break;
      case query_adapter:
        // Replaces all of AX: 0141h with the KALEIDO adapter ('A' is 41h), 014Dh with the other
        // one.
        cpu.set(Reg::ax, static_cast<uint16_t>(
                             adapter_revision << 8 |
                             (machine_ == Machine::tarsin_kaleido ? kaleido_letter : other_adapter_letter)));
        break;
      case select_charset:
        if (machine_ == Machine::tarsin_kaleido) selected_charset_ = in.bx;
        break;
    }
  }
  // Reading the registers again makes out show just what the switch changed.
  calls_.push_back({in, registers_of(cpu)});
}

}  // namespace kit::dos
