// The declaration statements of pass 1: DIM, INTEGER, PARAM, OPTION BASE and
// DEF FN leave records in the work area that the variable pass turns into
// descriptors.
#include "converter/basic/compilation.h"
#include "converter/basic/messages.h"

namespace orvel::basic {
namespace {

// Starts a declaration record at the free position.
std::uint8_t* start_declaration(WorkArea& work, std::size_t size, std::uint16_t id, int line) {
  std::uint8_t* rec = work.fill();
  for (std::size_t i = 0; i < size; ++i) rec[i] = 0;
  rec[record::size] = static_cast<std::uint8_t>(size);
  put16(rec + record::key, id);
  put16(rec + declaration::line, static_cast<std::uint16_t>(line));
  return rec;
}

}  // namespace

// Works on its own position from the byte after the token; the statement itself is
// copied afterwards. False after a syntax error, with the input moved on to the
// end of the statement.
bool Compilation::collect_dim() {
  std::size_t p = in_ + 1;
  auto skip_layout = [&] {
    if (at(p) >= code::first_layout) ++p;
  };
  auto syntax_error = [&] {
    report(msg::dim_syntax);
    in_ = p < line_length_ ? p : line_length_;
    step_over_statement();
    return false;
  };
  for (;;) {
    std::uint8_t c = at(p);
    if (c == code::separator || c == code::end_of_line) return true;
    skip_layout();
    if (at(p) != code::variable) return syntax_error();
    std::uint16_t id = word_at(p + 1);
    p += 3;
    if (work_.find(dim_kind, id) != no_record) report(msg::already_dimensioned);
    std::uint8_t* rec = start_declaration(work_, declaration::plain_size, id, current_line_);
    rec[declaration::string_length] = 8;
    if (at(p) == code::integer) {
      std::uint16_t length = word_at(p + 1);
      if (length == 0 || length > 255) report(msg::string_length_range);
      rec[declaration::string_length] = static_cast<std::uint8_t>(length);
      p += 3;
    }
    skip_layout();
    bool list = at(p) == code::open_paren;
    if (!list) {
      commit(dim_kind);
    } else {
      ++p;
      enum { opened, constant, after_comma } previous = opened;
      std::size_t count = 0;
      for (;;) {
        c = at(p);
        if (c == code::integer) {
          if (previous == constant || count == declaration::max_bounds) return syntax_error();
          put16(rec + declaration::bounds + 2 * count, word_at(p + 1));
          ++count;
          rec[record::size] = static_cast<std::uint8_t>(rec[record::size] + 2);
          p += 3;
          previous = constant;
        } else if (c == code::numeric_text) {
          report(option_base_ == 0 ? msg::subscript_range_base0 : msg::subscript_range_base1);
          for (++p; at(p) != 0; ++p) {
          }
          ++p;
          previous = constant;
        } else if (c == code::comma && previous == constant) {
          ++p;
          previous = after_comma;
        } else if (c == code::close_paren && previous == constant) {
          ++p;
          rec[record::size] = static_cast<std::uint8_t>(rec[record::size] + 1);
          rec[declaration::bound_count] = static_cast<std::uint8_t>(count);
          commit(dim_kind);
          break;
        } else if (c >= code::first_layout) {
          ++p;
        } else {
          return syntax_error();
        }
      }
    }
    // After an item: the end of the statement, the next item, or a comma before it.
    for (;;) {
      c = at(p);
      if (c == code::separator || c == code::end_of_line) return true;
      if (c == code::variable) break;
      if (c == code::comma) {
        ++p;
        break;
      }
      if (c < code::first_layout) return syntax_error();
      ++p;
    }
  }
}

// Moves the input itself; the statement emits no code.
void Compilation::collect_integer() {
  for (;;) {
    if (here() == code::separator || here() == code::end_of_line) return;
    if (here() >= code::first_layout) step(1);
    if (here() != code::variable) {
      report(msg::integer_syntax);
      step_over_statement();
      return;
    }
    std::uint16_t id = word_at(in_ + 1);
    step(3);
    if (work_.find(integer_kind, id) != no_record) report(msg::already_integer);
    std::uint8_t* rec = start_declaration(work_, declaration::plain_size, id, current_line_);
    rec[declaration::element_size] = 2;
    commit(integer_kind);
    if (here() >= code::first_layout) step(1);
    if (here() == code::comma) step(1);
  }
}

// Works on its own position; the statement itself is copied afterwards.
void Compilation::collect_param() {
  if (program_is_main_) report(msg::param_in_main);
  if (output_offset_ != 0) {
    report(msg::param_after_code);
    return;
  }
  std::size_t p = in_ + 1;
  for (;;) {
    std::uint8_t c = at(p);
    if (c == code::separator || c == code::end_of_line) return;
    if (c >= code::first_layout) ++p;
    std::uint16_t id = word_at(p + 1);
    p += 3;
    start_declaration(work_, declaration::plain_size, id, current_line_);
    commit(param_kind);
    if (at(p) >= code::first_layout) ++p;
    if (at(p) == code::open_paren) {
      while (p < line_length_ && at(p) != code::close_paren) ++p;
      ++p;
      if (at(p) >= code::first_layout) ++p;
    }
    if (at(p) == code::comma) ++p;
  }
}

void Compilation::collect_option_base() {
  if (at(in_ + 4) != code::integer || word_at(in_ + 5) != 0) report(msg::option_base_zero_only);
  if (option_base_ == 0)
    report(msg::option_base_twice);
  else
    option_base_ = 0;
}

// Moves the input over the function's name; the entry address is where the first
// parameter or the equals sign will stand in the compiled program file.
void Compilation::collect_def_fn() {
  if (here() >= code::first_layout) step(1);
  step(1);
  std::uint16_t id = word_at(in_);
  step(2);
  if (work_.find(def_fn_kind, id) != no_record) report(msg::already_def_fn);
  start_declaration(work_, declaration::def_fn_size, id, current_line_);
  if (here() >= code::first_layout || here() == code::open_paren) step(1);
  if (here() == code::parameter || here() == code::equals)
    note_address_fixup(work_.free_position(), declaration::entry_address, out_len_);
  commit(def_fn_kind);
}

void Compilation::note_address_fixup(RecordPos rec, std::size_t field, std::size_t position) {
  if (fixup_count_ < fixups_.size())
    fixups_[fixup_count_++] = {rec, static_cast<std::uint8_t>(field), static_cast<std::uint16_t>(position)};
}

}  // namespace orvel::basic
