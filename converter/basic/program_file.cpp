// The compiled program file's header and descriptor table, and the layout report
// that the map file holds after a successful compilation.
#include <algorithm>
#include <cstring>

#include "converter/basic/compilation.h"
#include "converter/basic/messages.h"

namespace orvel::basic {
namespace {

const std::uint8_t* variable_name(const std::uint8_t* var) {
  const std::uint8_t* tail = var + variable_record::bound_count;
  if (var[variable_record::descriptor + descriptor::flags] & variable_flag::array) tail += 1 + 2 * tail[0];
  return tail;
}

}  // namespace

// The header, field by field in the order of the compiled:: offsets.
void Compilation::write_program_header() {
  std::uint16_t table_offset = static_cast<std::uint16_t>(compiled::header_size + code_size_);
  RecordPos first_data = work_.first(data_kind);
  code_file_.put16(static_cast<std::uint16_t>(table_offset + descriptor::size * variable_count_));
  code_file_.put('B');
  code_file_.put('P');
  code_file_.put16(static_cast<std::uint16_t>(space_paragraph_ + (space_offset_ != 0 ? 1 : 0)));
  code_file_.put16(table_offset);
  code_file_.put16(first_data == no_record ? 0 : get16(work_.at(first_data) + record::key));
  code_file_.put16(option_base_);
  for (char c : program_name_) code_file_.put(static_cast<std::uint8_t>(c));
}

// The code's ending 0, then the descriptors in the order of the input's table.
void Compilation::write_descriptor_table() {
  code_file_.put(code::end_of_line);
  for (std::size_t v = 0; v < variable_count_; ++v)
    code_file_.put(work_.at(variable_index_[v]) + variable_record::descriptor, descriptor::size);
}

void Compilation::write_layout_report() {
  std::uint16_t table_size = static_cast<std::uint16_t>(descriptor::size * variable_count_);
  std::uint16_t table_offset = static_cast<std::uint16_t>(compiled::header_size + code_size_);
  map_.text(msg::no_errors);
  map_.spaces(30);
  map_.text("Size     Offset\n");
  map_.spaces(29);
  map_.text("(bytes)   Address\n");
  map_.text("Program ..................... ");
  map_.hex(static_cast<std::uint16_t>(table_offset + table_size), 4);
  map_.text("h     0000\nExecutable Code ............. ");
  map_.hex(code_size_, 4);
  map_.text("h     0010\nVariable Descriptor Table ... ");
  map_.hex(table_size, 4);
  map_.text("h     ");
  map_.hex(table_offset, 4);
  map_.text("\nVariable Space Required .... ");
  map_.hex(space_paragraph_, 4);
  map_.hex(space_offset_, 1);
  map_.text("h\n\n\n  Array           Starting\nElements  Length  Address            Variable Name\n");
  for (int i = 0; i < 60; ++i) map_.put('-');
  map_.text("\n");

  // Variables without storage get no line; the others follow by name, of equal
  // names the earlier first. The index is not needed in creation order any more.
  RecordPos* listed = variable_index_.data();
  std::size_t count = 0;
  for (std::size_t v = 0; v < variable_count_; ++v)
    if (work_.at(variable_index_[v])[variable_record::descriptor + descriptor::element_size] != 0)
      listed[count++] = variable_index_[v];
  std::sort(listed, listed + count, [this](RecordPos a, RecordPos b) {
    int order = std::strcmp(reinterpret_cast<const char*>(variable_name(work_.at(a))),
                            reinterpret_cast<const char*>(variable_name(work_.at(b))));
    return order != 0 ? order < 0 : a < b;
  });
  for (std::size_t v = 0; v < count; ++v) write_variable_line(listed[v]);
}

// Columns: elements ending in 6 (arrays only), element size ending in 13, the
// address paragraph:offset from 18, the name from 28.
void Compilation::write_variable_line(RecordPos pos) {
  const std::uint8_t* rec = work_.at(pos);
  const std::uint8_t* d = rec + variable_record::descriptor;
  char line[28];
  std::memset(line, ' ', sizeof line);
  auto right_aligned = [&line](unsigned value, int last_column) {
    do {
      line[last_column--] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && last_column >= 0);
  };
  if (d[descriptor::flags] & variable_flag::array) {
    const std::uint8_t* bounds = rec + variable_record::bound_count;
    std::uint16_t count = 1;
    for (std::size_t b = 0; b < bounds[0]; ++b)
      count = static_cast<std::uint16_t>(std::uint32_t{count} * dimension_count(get16(bounds + 1 + 2 * b)));
    right_aligned(count, 6);
  }
  right_aligned(d[descriptor::element_size], 13);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::uint16_t paragraph = get16(d + descriptor::paragraph);
  for (int i = 0; i < 4; ++i) line[18 + i] = digits[(paragraph >> (12 - 4 * i)) & 0xF];
  line[22] = ':';
  line[23] = digits[d[descriptor::offset] & 0xF];
  map_.put(reinterpret_cast<const std::uint8_t*>(line), sizeof line);
  for (const std::uint8_t* name = variable_name(rec); *name != 0; ++name) map_.put(*name);
  map_.text("\n");
}

}  // namespace orvel::basic
