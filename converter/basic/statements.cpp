// The statement level of a line: the statement loop, the statement token table and
// the statements that are treated on their own.
#include <cstring>

#include "converter/basic/compilation.h"
#include "converter/basic/messages.h"
#include "converter/basic/token_tables.h"

namespace orvel::basic {

void Compilation::compile_line() {
  out_len_ = program_line::elements;
  out_[program_line::number] = at(program_line::number);
  out_[program_line::number + 1] = at(program_line::number + 1);
  current_line_ = static_cast<std::int16_t>(word_at(program_line::number));
  in_ = line_length_ < program_line::elements ? line_length_ : program_line::elements;
  fixup_count_ = 0;
  while (here() != code::end_of_line) {
    if (here() == code::separator) {
      emit(code::separator);
      step(1);
    }
    skip_layout_and_annotations();
    std::uint8_t t = here();
    if (t == code::end_of_line) continue;  // an empty statement
    if (t != token::integer && t != token::option_base && t != token::rem) emit(translate_statement_token(t));
    dispatch(t);
  }
  emit(0);
  normalise_separators();
  fix_addresses();
}

std::uint8_t Compilation::translate_statement_token(std::uint8_t t) {
  if (auto compiled = compiled_statement_token(t)) return *compiled;
  report(msg::illegal_statement);
  return code::illegal;
}

void Compilation::dispatch(std::uint8_t t) {
  bool first_pass = pass_ == 1;
  switch (t) {
    case token::rem:
      in_ = line_length_;
      return;
    case token::option_base:
      if (first_pass) collect_option_base();
      in_ = line_length_;
      return;
    case token::integer:
      step(1);
      if (first_pass)
        collect_integer();
      else
        step_over_statement();
      return;
    case token::dim:
      if (first_pass) {
        if (statement_seen_) report(msg::dim_after_statement);
        if (!collect_dim()) return;  // a syntax error moved on to the next statement
      }
      step(1);
      copy_elements();
      return;
    case token::param:
      if (first_pass) collect_param();
      step(1);
      copy_elements();
      return;
    default:
      break;
  }
  statement_seen_ = true;
  step(1);
  switch (t) {
    case token::def_fn:
      if (first_pass)
        collect_def_fn();
      else
        def_fn_pass2();
      copy_elements();
      return;
    case token::data:
      if (first_pass) {
        data_statement_pass1();
        copy_elements();
      } else {
        data_statement_pass2();
      }
      return;
    case token::call:
      if (first_pass)
        check_call();
      else
        patch_call();
      copy_elements();
      return;
    case token::conditional:
      conditional_copy();
      return;
    case token::output:
      if (first_pass) check_output_statement();
      copy_elements();
      return;
    default:
      copy_elements();
      return;
  }
}

void Compilation::copy_elements() {
  while (!ends_statement(here())) translate_element();
}

// The conditional statement runs over keywords of its own up to 0x7A, which is
// dropped, or 0x32, which starts the next statement; at the end of the line it ends.
void Compilation::conditional_copy() {
  for (;;) {
    translate_element();
    std::uint8_t c = here();
    if (c == token::then_keyword) {
      step(1);
      return;
    }
    if (c == token::until_keyword || c == code::end_of_line) return;
    if (is_keyword(c)) {
      emit(translate_statement_token(c));
      step(1);
    }
  }
}

// With a channel (prefix 0x28 up to the first comma) the statement may not go on
// with 0x7B.
void Compilation::check_output_statement() {
  skip_layout_and_annotations();
  if (here() != code::channel_prefix) return;
  for (;;) {
    std::uint8_t c = here();
    if (c == code::end_of_line || is_keyword(c)) break;
    translate_element();
    skip_layout_and_annotations();
    if (c == code::comma) break;
  }
  if (here() == token::using_keyword) {
    report(msg::illegal_statement);
    step_over_statement();
  }
}

void Compilation::data_statement_pass1() {
  while (in_ < line_length_ && here() != code::data_text) step(1);
  if (here() != code::data_text) return;
  std::uint8_t* rec = work_.fill();
  rec[record::size] = data_record::size;
  note_address_fixup(work_.free_position(), record::key, out_len_ + 1);  // after the code byte
  commit(data_kind);
  copy_text_element();
}

// Pass 2 writes the chain: each data statement's 0x0A operand is the address of
// the next statement's text, 0 for the last.
void Compilation::data_statement_pass2() {
  for (;;) {
    skip_layout_and_annotations();
    std::uint8_t c = here();
    if (c == code::next_data_reference || ends_statement(c)) break;
    translate_element();
  }
  RecordPos own = data_started_ ? (data_cursor_ == no_record ? no_record : work_.next_listed(data_cursor_))
                                : work_.first(data_kind);
  data_started_ = true;
  data_cursor_ = own;
  if (here() != code::next_data_reference) return;
  RecordPos next = own == no_record ? no_record : work_.next_listed(own);
  emit(code::next_data_reference);
  emit16(next == no_record ? 0 : get16(work_.at(next) + record::key));
  step(3);
}

bool Compilation::names_system_routine() const {
  char name[5];
  for (std::size_t i = 0; i < 5; ++i) name[i] = static_cast<char>(at(in_ + 1 + i));
  return std::memcmp(name, "SYSW", 5) == 0 || std::memcmp(name, "SYLB", 5) == 0;
}

// %CALL SYSW(n) and %CALL SYLB(n): with n = 0 a second constant names a line,
// whose existence is checked after pass 1.
void Compilation::check_call() {
  skip_layout_and_annotations();
  if (!names_system_routine()) return;
  auto accept = [this](std::uint8_t expected) {
    if (here() != expected) return false;
    translate_element();
    skip_layout_and_annotations();
    return true;
  };
  bool ok = false;
  std::uint16_t value = 0, line = 0;
  translate_element();
  skip_layout_and_annotations();
  if (accept(code::open_paren) && here() == code::integer) {
    value = word_at(in_ + 1);
    accept(code::integer);
    if (value != 0) {
      ok = here() == code::close_paren;
    } else if (accept(code::comma) && here() == code::integer) {
      line = word_at(in_ + 1);
      accept(code::integer);
      ok = here() == code::close_paren;
      if (ok) {
        std::uint8_t* rec = work_.fill();
        rec[record::size] = line_call_record::size;
        put16(rec + record::key, line);
        put16(rec + line_call_record::calling_line, static_cast<std::uint16_t>(current_line_));
        commit(line_call_kind);
      }
    }
  }
  if (!ok) {
    report(msg::call_syntax);
    step_over_statement();
  }
}

void Compilation::patch_call() {
  skip_layout_and_annotations();
  if (!names_system_routine()) return;
  for (;;) {
    skip_layout_and_annotations();
    if (here() == code::integer || ends_statement(here())) break;
    translate_element();
  }
  if (here() != code::integer || word_at(in_ + 1) != 0) return;
  for (;;) {
    skip_layout_and_annotations();
    std::uint8_t c = here();
    if (ends_statement(c)) return;
    translate_element();
    if (c == code::comma) break;
  }
  skip_layout_and_annotations();
  if (here() != code::integer) return;
  std::uint16_t number = word_at(in_ + 1);
  RecordPos line = find_line_by_number(number);
  emit(code::integer);
  emit16(line == no_record ? number
                           : static_cast<std::uint16_t>(get16(work_.at(line) + line_record::output_offset) +
                                                        compiled::header_size));
  step(3);
}

// Pass 2 leaves out the function's name and the parenthesis after it, as pass 1 did.
void Compilation::def_fn_pass2() {
  while (in_ < line_length_ && here() != code::function_name) step(1);
  step(3);
  while (in_ < line_length_ && here() != code::parameter && here() != code::equals) step(1);
}

}  // namespace orvel::basic
