/*
 * Plays the caller's side of a BASIC call. The constructor plants two small service stubs whose
 * interrupts lead back into this class; call() lays out the frame, descriptors and texts in the
 * handheld's memory, runs the routine and gathers what the services noted. The notes are members
 * shared by the interrupt handlers and call(), which clears the count, the error and the CL flag
 * before each run.
 */
#include "platform/handheld/basic_runtime.h"

#include "platform/handheld/memory_map.h"

namespace kit::handheld {

using cpu::Reg;
using cpu::Reg8;
using cpu::SegOff;

namespace {
constexpr uint8_t trap_argument = 0xE3;
constexpr uint8_t trap_error = 0xE4;
constexpr uint16_t frame = 0xE000;        // BP, in the stack segment
constexpr uint16_t call_sp = 0xDF00;      // the run time's stack below its frame
constexpr uint16_t descriptors = 0xF000;  // in the stack segment
constexpr uint16_t text_segment = layout::basic_runtime + 0x100;
constexpr uint16_t basic_entry = 0x06;
}  // namespace

BasicRuntime::BasicRuntime(Machine& machine) : machine_(machine) {
  cpu::Cpu& c = machine_.cpu();
  const uint8_t argument_code[] = {0xCD, trap_argument, 0xCB};  // int; retf
  const uint8_t error_code[] = {0xCD, trap_error, 0xF4};        // int; hlt (never reached)
  c.write_bytes(SegOff{layout::basic_runtime, argument_service}, argument_code);
  c.write_bytes(SegOff{layout::basic_runtime, error_service}, error_code);
  c.on_interrupt(trap_argument, [this](cpu::Cpu& cpu, uint8_t) {
    ++fetched_;
    // Only noted here; call() throws once the run has ended.
    if (cpu.get(Reg8::cl) != 0) bad_cl_ = true;
    const SegOff d{cpu.get(Reg::ss), cpu.get(Reg::bx)};
    const auto bytes = cpu.read_bytes(d, descriptor_size);
    // FFh stands for whatever has no value to give: an absent argument, an unknown kind, an empty
    // text or a number above 255. The number 300 arrives as bytes 2Ch 01h and so gives FFh.
    uint8_t value = 0xFF;
    if (bytes[0] == BasicArgument::number_kind) {
      const uint16_t number = static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
      value = number <= 0xFF ? static_cast<uint8_t>(number) : 0xFF;
    } else if (bytes[0] == BasicArgument::text_kind && bytes[1] > 0) {
      value = cpu.read8(SegOff{static_cast<uint16_t>(bytes[2] | bytes[3] << 8), bytes[4]});
    }
    cpu.set(Reg8::al, value);
  });
  c.on_interrupt(trap_error, [this](cpu::Cpu& cpu, uint8_t) {
    error_ = cpu.get(Reg8::al);
    sp_at_error_ = cpu.get(Reg::sp);
    // Ends the run inside the service, so call() sees a stop reason other than returned and takes
    // the number from error_.
    cpu.request_stop();
  });
}

BasicResult BasicRuntime::call(uint16_t code_segment, const std::vector<BasicArgument>& arguments, Instructions budget) {
  cpu::Cpu& c = machine_.cpu();
  const uint16_t ss = layout::stack_segment;
  // Puts the segment at E162h in the stack segment; the routine itself fills in the service offset
  // at E160h.
  c.write16(SegOff{ss, static_cast<uint16_t>(frame + code_segment_word)}, layout::basic_runtime);
  uint16_t text_at = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const BasicArgument& a = arguments[i];
    uint8_t d[descriptor_size] = {a.kind, 0, 0, 0, 0};
    if (a.kind == BasicArgument::number_kind) {
      d[1] = static_cast<uint8_t>(a.value);
      d[2] = static_cast<uint8_t>(a.value >> 8);
    } else if (a.kind != BasicArgument::absent_kind) {
      std::vector<uint8_t> t(a.text_value.begin(), a.text_value.end());
      c.write_bytes(SegOff{text_segment, text_at}, t);
      d[1] = static_cast<uint8_t>(t.size());
      d[2] = static_cast<uint8_t>(text_segment);
      d[3] = static_cast<uint8_t>(text_segment >> 8);
      d[4] = static_cast<uint8_t>(text_at);
      // Each text gets 16 bytes and a descriptor has one byte for the offset, so a call has room
      // for 16 texts, at 00h to F0h, of up to 16 characters.
      text_at = static_cast<uint16_t>(text_at + 16);
    }
    // The descriptors lie at F000h, F005h, F00Ah and so on, in the order of the arguments.
    c.write_bytes(SegOff{ss, static_cast<uint16_t>(descriptors + i * descriptor_size)}, d);
  }
  // An absent optional argument is marked by the descriptor after the last.
  const uint8_t end_marker[descriptor_size] = {BasicArgument::absent_kind, 0, 0, 0, 0};
  c.write_bytes(SegOff{ss, static_cast<uint16_t>(descriptors + arguments.size() * descriptor_size)}, end_marker);

  fetched_ = 0;
  error_.reset();
  bad_cl_ = false;
  c.set(Reg::ss, ss);
  // The far return address takes four bytes, so a routine that has released its own space enters
  // the error service with SP at DEFCh and returns with it at DF00h.
  c.set(Reg::sp, call_sp);
  c.set(Reg::bp, frame);
  c.set(Reg::bx, descriptors);
  const Instructions start = machine_.now();
  machine_.enter(code_segment, basic_entry);
  const cpu::StopReason reason = machine_.run(budget);
  if (bad_cl_) throw SimulationError("the argument service was called with CL other than 0");
  BasicResult r;
  r.returned = reason == cpu::StopReason::returned;
  r.error = error_;
  // On return the far return has taken the return address; at the error
  // service the routine has released its own space, so only it remains.
  r.stack_released = r.returned ? c.get(Reg::sp) == call_sp : sp_at_error_ == call_sp - 4;
  r.arguments_fetched = fetched_;
  r.took = machine_.now() - start;
  return r;
}

}  // namespace kit::handheld
