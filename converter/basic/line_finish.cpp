// What happens to a compiled line once its statements are translated: separators
// are normalised, addresses into the line are fixed, the line table grows (pass 1)
// or the record is patched and written (pass 2).
#include <cstring>

#include "converter/basic/compilation.h"
#include "converter/basic/compilation_end.h"
#include "converter/basic/messages.h"

namespace orvel::basic {

// Element lengths of the compiled code; an element never reaches past `end`.
std::size_t Compilation::output_element_length(std::size_t pos, std::size_t end) const {
  std::uint8_t c = out_[pos];
  std::size_t length;
  if (c >= code::open_paren) {
    length = 1;
  } else if (has_word_operand(c)) {
    length = 3;
  } else {
    std::size_t zero = pos + 1;
    while (zero < end && out_[zero] != 0) ++zero;
    length = zero + 1 - pos;
  }
  return pos + length <= end ? length : end - pos;
}

// No separator at the start, none doubled, none before the ending 0.
void Compilation::normalise_separators() {
  std::size_t end = out_len_ - 1;
  std::size_t read = program_line::elements, write = program_line::elements;
  bool after_separator = true;
  removed_count_ = 0;
  while (read < end) {
    if (out_[read] == code::separator) {
      bool drop = after_separator;
      if (!drop) {
        std::size_t next = read + 1;
        while (next < end && out_[next] == code::separator) ++next;
        drop = next == end;
      }
      if (drop) {
        removed_[removed_count_++] = static_cast<std::uint16_t>(read++);
        continue;
      }
      out_[write++] = out_[read++];
      after_separator = true;
      continue;
    }
    std::size_t length = output_element_length(read, end);
    if (write != read) std::memmove(&out_[write], &out_[read], length);
    write += length;
    read += length;
    after_separator = false;
  }
  out_[write++] = 0;
  out_len_ = write;
}

// Records of this line that hold an address into it learn their final position.
void Compilation::fix_addresses() {
  for (std::size_t f = 0; f < fixup_count_; ++f) {
    const AddressFixup& fixup = fixups_[f];
    std::size_t position = fixup.position;
    for (std::size_t r = 0; r < removed_count_; ++r)
      if (removed_[r] < fixup.position) --position;
    put16(work_.at(fixup.rec) + fixup.field,
          static_cast<std::uint16_t>(compiled::header_size + output_offset_ + position));
  }
}

void Compilation::finish_line_pass1() {
  std::uint8_t* rec = work_.fill();
  rec[record::size] = line_record::size;
  put16(rec + line_record::input_offset, input_offset_);
  put16(rec + line_record::output_offset, static_cast<std::uint16_t>(output_offset_));
  const std::uint16_t number = word_at(program_line::number);
  put16(rec + line_record::number, number);
  if (line_count_ > 0 && number < get16(work_.at(line_index_[line_count_ - 1]) + line_record::number))
    line_numbers_fall_ = true;
  RecordPos pos = work_.free_position();
  commit(line_kind);
  line_index_[line_count_++] = pos;
  if (input_offset_ + line_length_ > 0xFFFF) input_offsets_wrapped_ = true;
  // A line that cannot be told in one length byte is no line of the producing tool.
  if (out_len_ > 255) report(msg::fatal_error);
  if (out_len_ > 4) output_offset_ += static_cast<std::uint32_t>(out_len_);
  input_offset_ = static_cast<std::uint16_t>(input_offset_ + line_length_);
}

void Compilation::finish_line_pass2() {
  input_offset_ = static_cast<std::uint16_t>(input_offset_ + line_length_);
  if (out_len_ > 4) {
    patch_record();
    output_offset_ += static_cast<std::uint32_t>(out_len_);
    out_[program_line::length] = static_cast<std::uint8_t>(out_len_);
    code_file_.put(out_.data(), out_len_);
  }
  // Both passes must give every line the same length, or the positions that pass 1
  // handed out would point elsewhere; only a malformed file can make them differ.
  std::size_t next = ++pass2_line_;
  std::uint32_t expected =
      next >= line_count_ ? code_size_ - 1 : get16(work_.at(line_index_[next]) + line_record::output_offset);
  if (next > line_count_ || output_offset_ != expected) {
    report(msg::fatal_error);
    write_total();
    end_compilation(CompileResult::program_errors);
  }
}

void Compilation::check_line_calls() {
  for (RecordPos call = work_.first(line_call_kind); call != no_record; call = work_.next_listed(call)) {
    const std::uint8_t* rec = work_.at(call);
    std::uint16_t number = get16(rec + record::key);
    if (find_line_by_number(number) != no_record) continue;
    current_line_ = static_cast<std::int16_t>(get16(rec + line_call_record::calling_line));
    report_number(msg::unresolved_line, number);
  }
}

// Variable ids become descriptor offsets, line references displacements in the
// compiled code from the byte after the operand.
void Compilation::patch_record() {
  std::size_t end = out_len_ - 1;
  for (std::size_t pos = program_line::elements; pos < end;) {
    std::uint8_t c = out_[pos];
    std::size_t length = output_element_length(pos, end);
    if (length == 3 && (c == code::variable || c == code::parameter || c == code::function_name)) {
      RecordPos var = find_variable(get16(&out_[pos + 1]));
      if (var == no_record)
        report(msg::fatal_error);
      else
        put16(&out_[pos + 1], get16(work_.at(var) + variable_record::descriptor_offset));
    } else if (length == 3 && c == code::line_reference) {
      RecordPos line = find_line_by_input(get16(&out_[pos + 1]));
      if (line == no_record) {
        report(msg::fatal_error);
      } else {
        std::uint32_t from = output_offset_ + pos + 3;
        put16(&out_[pos + 1],
              static_cast<std::uint16_t>(get16(work_.at(line) + line_record::output_offset) - from));
      }
    }
    pos += length;
  }
}

namespace {

// The first of `count` records at `index` whose 16-bit field at `field` equals `key`:
// a binary search while the keys never fall from one record to the next, a walk
// otherwise.
RecordPos find_indexed(const WorkArea& work, const RecordPos* index, std::size_t count, std::size_t field,
                       std::uint16_t key, bool keys_grow) {
  if (!keys_grow) {
    for (std::size_t i = 0; i < count; ++i)
      if (get16(work.at(index[i]) + field) == key) return index[i];
    return no_record;
  }
  std::size_t low = 0, high = count;
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    if (get16(work.at(index[middle]) + field) < key)
      low = middle + 1;
    else
      high = middle;
  }
  return low < count && get16(work.at(index[low]) + field) == key ? index[low] : no_record;
}

}  // namespace

RecordPos Compilation::find_line_by_input(std::uint16_t input_offset) const {
  return find_indexed(work_, line_index_.data(), line_count_, line_record::input_offset, input_offset,
                      !input_offsets_wrapped_);
}

RecordPos Compilation::find_line_by_number(std::uint16_t number) const {
  return find_indexed(work_, line_index_.data(), line_count_, line_record::number, number, !line_numbers_fall_);
}

RecordPos Compilation::find_variable(std::uint16_t id) const {
  return find_indexed(work_, variable_index_.data(), variable_count_, variable_record::id, id,
                      !variable_ids_wrapped_);
}

}  // namespace orvel::basic
