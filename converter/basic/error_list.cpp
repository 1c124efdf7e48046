// The error list of the map file: a heading before the first message, one line per
// message with the line it belongs to, the total at the end.
#include "converter/basic/compilation.h"
#include "converter/basic/compilation_end.h"
#include "converter/basic/messages.h"

namespace orvel::basic {

void Compilation::begin_error_line() {
  if (!heading_written_) {
    map_.text(msg::errors_heading);
    heading_written_ = true;
  }
  if (current_line_ >= 0) {
    map_.text(msg::line_prefix);
    map_.decimal(current_line_);
    map_.put(':');
  } else {
    map_.text(msg::no_line_prefix);
  }
  ++error_count_;
}

void Compilation::report(std::string_view message) {
  begin_error_line();
  map_.text(message);
  map_.text("\n");
}

void Compilation::report_number(std::string_view message, std::uint16_t number) {
  begin_error_line();
  map_.text(message);
  map_.decimal(number);
  map_.text("\n");
}

// An unresolved reference that the producing tool annotated with the line number
// as typed.
void Compilation::report_annotation(std::size_t text_pos) {
  begin_error_line();
  map_.text(msg::unresolved_typed_line);
  for (std::size_t p = text_pos; at(p) != 0; ++p) map_.put(at(p));
  map_.text("]\n");
}

void Compilation::write_total() {
  map_.text(msg::error_total);
  map_.decimal(error_count_);
  map_.text("\n");
}

void Compilation::stop_for_capacity(std::string_view message) {
  report(message);
  write_total();
  end_compilation(CompileResult::program_errors);
}

}  // namespace orvel::basic
