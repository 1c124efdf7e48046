#pragma once
// A stand-in for the handheld's BASIC run time, enough to call the BASIC
// entry of a set-up routine as a BASIC program would.
//
// The run time's frame lies in the stack segment at BP; its word at BP+162h
// holds the run time's code segment, and a routine puts a service offset in
// the word at BP+160h and far-calls (or far-jumps) through the double word.
// Services in that code segment:
//   3Ch argument: BX = argument descriptor (in SS), CL = 0 -> AL = the value;
//   34h error:    AL = BASIC error number; entered by a far jump, does not
//                 return (the call ends there).
// Argument descriptors lie 5 bytes apart in SS, the first one at BX. Their
// first byte gives the kind: FFh absent; 01h number, value in bytes 1-2;
// 04h text, byte 1 its length, bytes 2-3 its segment, byte 4 its offset
// (0-255). The argument service returns a number's value when it is 0-255,
// else FFh; for a text its first character.

#include "platform/handheld/machine.h"

#include <optional>
#include <string>
#include <vector>

namespace kit::handheld {

struct BasicArgument {
  static constexpr uint8_t absent_kind = 0xFF;
  static constexpr uint8_t number_kind = 0x01;
  static constexpr uint8_t text_kind = 0x04;

  static BasicArgument number(int value) { return {number_kind, value, {}}; }
  static BasicArgument text(std::string t) { return {text_kind, 0, std::move(t)}; }
  static BasicArgument absent() { return {absent_kind, 0, {}}; }
  // Any kind byte, for descriptors a BASIC program should never pass.
  static BasicArgument of_kind(uint8_t kind, std::string t = {}) { return {kind, 0, std::move(t)}; }

  uint8_t kind;
  int value;
  std::string text_value;
};

struct BasicResult {
  bool returned = false;          // far return: success
  std::optional<uint8_t> error;   // the error service was entered with this number
  bool stack_released = false;    // SP back where the run time had it
  unsigned arguments_fetched = 0;
  Instructions took = 0;
};

class BasicRuntime {
 public:
  static constexpr uint16_t argument_service = 0x3C;
  static constexpr uint16_t error_service = 0x34;
  static constexpr uint16_t service_offset_word = 0x160;
  static constexpr uint16_t code_segment_word = 0x162;
  static constexpr unsigned descriptor_size = 5;

  explicit BasicRuntime(Machine& machine);
  // Calls the BASIC entry (offset 06h) of the image at `code_segment`.
  BasicResult call(uint16_t code_segment, const std::vector<BasicArgument>& arguments,
                   Instructions budget = Machine::default_budget);

 private:
  Machine& machine_;
  unsigned fetched_ = 0;
  std::optional<uint8_t> error_;
  uint16_t sp_at_error_ = 0;
  bool bad_cl_ = false;
};

}  // namespace kit::handheld
