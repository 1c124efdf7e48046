// The variable pass: one descriptor and one place in the variable space for every
// variable of the input's table, from the declarations that pass 1 collected.
#include "converter/basic/compilation.h"
#include "converter/basic/messages.h"

namespace orvel::basic {

// Takes the input's variable records in order and commits one work record for each. An id is the
// byte offset of the variable's record in the input table, so it grows by the bytes taken: after a
// one-letter name at 0 the next id is 6. The declarations are looked up by that id, so pass 1 must
// have collected them before.
void Compilation::variable_pass() {
  RecordBuffer input{};
  std::uint16_t id = 0;
  std::size_t stored = 0;
  while (std::size_t taken = reader_.read_variable_record(input, stored)) {
    const std::size_t name_length = stored - tokenized::variable_name;
    unsigned flags = 0;
    unsigned element_size = 8;
    std::uint16_t paragraph = space_paragraph_;
    std::uint8_t offset = space_offset_;
    std::uint32_t element_count = 1;
    std::size_t bound_count = 0;
    const std::uint8_t* bounds = nullptr;
    bool subscript_reported = false, size_reported = false;
    current_line_ = -1;
    // At most one size message per variable, and none once a zero dimension has been reported for
    // it.
    auto report_size_once = [&] {
      if (!size_reported && !subscript_reported) report(msg::array_too_large);
      size_reported = true;
    };

    bool parameter = work_.find(param_kind, id) != no_record;
    if (parameter) {
      flags |= variable_flag::parameter;
    } else if (RecordPos fn = work_.find(def_fn_kind, id); fn != no_record) {
      // A function's descriptor carries its entry address in the paragraph field, and size 0 keeps
      // it from taking variable space.
      element_size = 0;
      paragraph = get16(work_.at(fn) + declaration::entry_address);
      offset = 0;
    }

    if (RecordPos dim = work_.find(dim_kind, id); dim != no_record) {
      const std::uint8_t* rec = work_.at(dim);
      current_line_ = static_cast<std::int16_t>(get16(rec + declaration::line));
      if (parameter)
        report(msg::already_param);
      else
        element_size = rec[declaration::string_length];
      // A plain DIM record ends before the bound count, so the size must be tested before that
      // byte is read.
      if (rec[record::size] > declaration::plain_size) bound_count = rec[declaration::bound_count];
      if (bound_count > 0) {
        bounds = rec + declaration::bounds;
        std::uint16_t count = 1;
        for (std::size_t b = 0; b < bound_count; ++b) {
          const std::uint16_t dimension = dimension_count(get16(bounds + 2 * b));
          if (dimension == 0) {
            report(msg::dimension_count_zero);
            subscript_reported = true;
            // Leaving the zero out of the product keeps the count usable for the remaining
            // dimensions.
            continue;
          }
          // Two 16-bit counts multiplied in 32 bits: an int would overflow. The
          // count goes on in 16 bits, as the run time keeps it.
          const std::uint32_t product = std::uint32_t{count} * dimension;
          // Dimension counts of 300 and 300 give 90000, which is reported; the count goes on as
          // 24464.
          if (product > 0xFFFF) report_size_once();
          count = static_cast<std::uint16_t>(product);
        }
        element_count = count;
        flags |= variable_flag::array;
      }
    }

    RecordPos integer = work_.find(integer_kind, id);
    int integer_line =
        integer == no_record ? -1 : static_cast<std::int16_t>(get16(work_.at(integer) + declaration::line));
    if (integer != no_record) {
      // The DIM line, when there is one, stays the line for messages.
      if (current_line_ < 0) current_line_ = integer_line;
      if (parameter)
        report(msg::already_param);
      else
        element_size = 2;
      flags |= variable_flag::integer;
    }

    flags |= input[tokenized::variable_type] & (variable_flag::parameter | variable_flag::string);
    if ((flags & variable_flag::integer) && (flags & variable_flag::string)) {
      int line = current_line_;
      // This conflict belongs to the INTEGER line; the former line is put back for later messages.
      current_line_ = integer_line;
      report(msg::string_integer);
      current_line_ = line;
    }
    // A PARAM variable takes 5 bytes whatever its other flags; one marked as parameter by its type
    // byte alone does so only when no other flag is set.
    if (flags == variable_flag::parameter || parameter) element_size = 5;

    std::uint32_t storage = 0;
    if (element_size != 0) {
      // An array also stores its bounds and their count: 10 elements of 8 bytes with one bound
      // take 80 + 2 + 1 = 83 bytes.
      storage = element_count * element_size + (bound_count > 0 ? 2 * bound_count + 1 : 0);
      if (storage > 0xFFFF) report_size_once();
      paragraph = space_paragraph_;
      offset = space_offset_;
    }

    // The record keeps the bounds and the name; a record that cannot hold them is
    // no variable of the producing tool.
    std::size_t array_part = bound_count > 0 ? 1 + 2 * bound_count : 0;
    std::size_t room = max_record_size - variable_record::fixed_size - array_part;
    std::size_t kept_name = name_length;
    // The name is too long either for this record or already for the reader's buffer; after the
    // message the pass goes on with the cut name.
    if (kept_name > room || stored < taken) {
      report(msg::fatal_error);
      if (kept_name > room) kept_name = room;
    }
    std::uint8_t* rec = work_.fill();
    rec[record::size] = static_cast<std::uint8_t>(variable_record::fixed_size + array_part + kept_name);
    put16(rec + variable_record::id, id);
    // Descriptors lie one after another in input order, at 0, 5, 10 and so on.
    put16(rec + variable_record::descriptor_offset,
          static_cast<std::uint16_t>(descriptor::size * variable_count_));
    put16(rec + variable_record::descriptor_size_field, descriptor::size);
    std::uint8_t* d = rec + variable_record::descriptor;
    d[descriptor::flags] = static_cast<std::uint8_t>(flags);
    d[descriptor::element_size] = static_cast<std::uint8_t>(element_size);
    put16(d + descriptor::paragraph, paragraph);
    d[descriptor::offset] = offset;
    std::uint8_t* tail = rec + variable_record::bound_count;
    if (bound_count > 0) {
      *tail++ = static_cast<std::uint8_t>(bound_count);
      for (std::size_t b = 0; b < 2 * bound_count; ++b) *tail++ = bounds[b];
    }
    for (std::size_t i = 0; i < kept_name; ++i) *tail++ = input[tokenized::variable_name + i];
    *tail = 0;
    // Read before the commit, while the free position is still that of the record just built.
    RecordPos pos = work_.free_position();
    commit(variable_kind);
    variable_index_[variable_count_++] = pos;

    // The next free place is kept as a 16-byte paragraph and an offset of 0 to 15. From offset 14,
    // 83 bytes add 5 paragraphs and 3 bytes; 17 carries over to one more paragraph and offset 1.
    std::uint32_t next_paragraph = space_paragraph_ + storage / 16;
    unsigned next_offset = space_offset_ + storage % 16;
    if (next_offset > 15) {
      next_offset -= 16;
      ++next_paragraph;
    }
    // The space may end exactly at paragraph 0xFFFF, offset 0, but not beyond it.
    if (next_paragraph > 0xFFFF || (next_paragraph == 0xFFFF && next_offset != 0))
      stop_for_capacity(msg::variable_space_exceeded);
    space_paragraph_ = static_cast<std::uint16_t>(next_paragraph);
    space_offset_ = static_cast<std::uint8_t>(next_offset);
    // Ids are 16 bits wide, so past 0xFFFF they start again from low values; the flag records that
    // this happened.
    if (id + taken > 0xFFFF) variable_ids_wrapped_ = true;
    id = static_cast<std::uint16_t>(id + taken);
  }
}

}  // namespace orvel::basic
