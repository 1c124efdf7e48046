// Translation of single elements: operators and punctuation pass through in their
// input order, functions are renumbered, strings lose their escapes, line
// references become positions. The same translation runs in both passes.
#include "converter/basic/compilation.h"
#include "converter/basic/messages.h"
#include "converter/basic/token_tables.h"

namespace orvel::basic {
namespace {

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void Compilation::skip_layout_and_annotations() {
  for (;;) {
    std::uint8_t c = here();
    if (c >= code::first_layout)
      step(1);
    else if (c == code::annotation)
      step_through_zero();
    else
      return;
  }
}

void Compilation::step_through_zero() {
  step(1);
  while (here() != 0) step(1);
  step(1);
}

std::uint8_t Compilation::translate_function(std::uint8_t number) {
  if (auto compiled = compiled_function_code(number)) return *compiled;
  report(msg::illegal_function);
  return code::illegal;
}

void Compilation::copy_word_element() {
  emit(here());
  emit16(word_at(in_ + 1));
  step(3);
}

void Compilation::copy_text_element() {
  emit(here());
  step(1);
  while (here() != 0) {
    emit(here());
    step(1);
  }
  emit(0);
  step(1);
}

// Escapes: a doubled quote stands for one quote, "&&" for one ampersand, "&" and
// two hexadecimal digits for the byte of that value (0xFF when they are not both
// digits). No escape reaches past the text's ending 0.
void Compilation::translate_string() {
  bool nul_reported = false;
  emit(code::string);
  step(1);
  for (std::uint8_t c = here(); c != 0; c = here()) {
    if (c == '"') {
      emit('"');
      step(1);
      if (here() != 0) step(1);
    } else if (c == '&' && at(in_ + 1) == '&') {
      emit('&');
      step(2);
    } else if (c == '&') {
      std::uint8_t first = at(in_ + 1);
      std::uint8_t second = first == 0 ? 0 : at(in_ + 2);
      if (first == 0 || second == 0) {
        emit(0xFF);
        step(first == 0 ? 1 : 2);
        continue;
      }
      int high = hex_digit(first), low = hex_digit(second);
      std::uint8_t value = high < 0 || low < 0 ? 0xFF : static_cast<std::uint8_t>(high * 16 + low);
      emit(value);
      step(3);
      if (value == 0 && !nul_reported) {
        report(msg::nul_in_string);
        nul_reported = true;
      }
    } else {
      emit(c);
      step(1);
    }
  }
  emit(0);
  step(1);
}

// The operand is a displacement in the line area, counted from the byte after it;
// the compiled element holds the target's input offset until pass 2 patches it.
void Compilation::translate_line_reference() {
  std::uint16_t displacement = word_at(in_ + 1);
  std::size_t after = in_ + 3;
  emit(code::line_reference);
  emit16(static_cast<std::uint16_t>(input_offset_ + after + displacement));
  if (displacement == 0 && at(after) == code::annotation) report_annotation(after + 1);
  step(3);
}

void Compilation::translate_element() {
  skip_layout_and_annotations();
  std::uint8_t c = here();
  if (c == code::end_of_line || is_keyword(c)) return;
  if (c >= code::open_paren) {
    emit(c);
    step(1);
    return;
  }
  switch (c) {
    case code::function:
      emit(translate_function(at(in_ + 1)));
      step(2);
      return;
    case code::variable:
      // Only pass 1 can report: it sees every declaration before the first
      // executable statement, and pass 2 runs only when pass 1 found no error.
      if (pass_ == 1 && at(in_ + 3) == code::open_paren) {
        std::uint16_t id = word_at(in_ + 1);
        if (work_.find(dim_kind, id) == no_record && work_.find(param_kind, id) == no_record)
          report(msg::not_dimensioned);
      }
      copy_word_element();
      return;
    case code::integer:
    case code::parameter:
    case code::function_name:
      copy_word_element();
      return;
    case code::numeric_text:
    case code::text:
    case code::data_text:
      copy_text_element();
      return;
    case code::string:
      translate_string();
      return;
    case code::line_reference:
    case code::next_data_reference:
      translate_line_reference();
      return;
    case code::undefined_line:
      report_number(msg::unresolved_line, word_at(in_ + 1));
      step(3);
      return;
    default:
      report(msg::fatal_error);
      step_through_zero();
      return;
  }
}

void Compilation::step_over_element() {
  std::uint8_t c = here();
  if (c == code::end_of_line) return;
  if (c == code::function)
    step(2);
  else if (has_word_operand(c) || c == code::undefined_line)
    step(3);
  else if (c < code::open_paren)
    step_through_zero();
  else
    step(1);
}

void Compilation::step_over_statement() {
  while (here() != code::end_of_line && here() != code::separator) step_over_element();
}

}  // namespace orvel::basic
