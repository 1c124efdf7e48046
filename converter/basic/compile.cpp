// The compilation sequence: open, pass 1, the variable pass, pass 2 and the
// reports, and the single exit routine that every ending goes through.
#include <cstring>

#include "converter/basic/compilation.h"
#include "converter/basic/compilation_end.h"
#include "converter/basic/messages.h"
#include "converter/job/names.h"

namespace orvel::basic {
namespace {

constexpr std::size_t dev_name_limit = 20;
constexpr std::string_view basic_ending = ".BAS";

// Derived file names are at most 24 characters.
struct DerivedName {
  char bytes[32] = {};
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

DerivedName derive(std::string_view name, Extension code) {
  DerivedName derived;
  std::string built = build_name(name, code);
  derived.length = built.size() < sizeof derived.bytes ? built.size() : sizeof derived.bytes - 1;
  std::memcpy(derived.bytes, built.data(), derived.length);
  return derived;
}

}  // namespace

CompileResult compile(std::string_view dev_name, std::string_view handheld_name) {
  Compilation compilation(dev_name, handheld_name);
  return compilation.run();
}

Compilation::Compilation(std::string_view dev_name, std::string_view handheld_name) {
  // A longer name could not give its derived names (they are cut at 20 characters);
  // such a name is refused when the input is opened.
  name_too_long_ = dev_name.size() > dev_name_limit;
  name_length_ = name_too_long_ ? 0 : dev_name.size();
  for (std::size_t i = 0; i < name_length_; ++i) {
    char c = dev_name[i];
    name_[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (std::size_t i = 0; i < program_name_.size() && i < handheld_name.size(); ++i) {
    if (handheld_name[i] == '\0') break;
    program_name_[i] = handheld_name[i];
  }
  program_is_main_ = std::memcmp(program_name_.data(), "MAIN", 4) == 0;
  work_.reset();
}

CompileResult Compilation::run() {
  CompileResult code;
  try {
    code = sequence();
  } catch (const CompilationEnd& end) {
    code = end.code;
  }
  return finish(code);
}

void Compilation::commit(std::uint8_t kind) {
  if (!work_.commit(kind)) stop_for_capacity(msg::program_too_large);
}

void Compilation::open_files() {
  std::string_view name(name_.data(), name_length_);
  if (name_too_long_ || name.size() < basic_ending.size() ||
      name.substr(name.size() - basic_ending.size()) != basic_ending || !reader_.open(name))
    end_compilation(CompileResult::create_failed);
  DerivedName map_name = derive(name, Extension::temp_map);
  platform::dos().remove(map_name.view());
  if (!map_.create(map_name.view())) end_compilation(CompileResult::map_create_failed);
  map_created_ = true;
}

void Compilation::pass(int number) {
  pass_ = number;
  input_offset_ = 0;
  output_offset_ = 0;
  pass2_line_ = 0;
  while ((line_length_ = reader_.read_line_record(line_)) != 0) {
    compile_line();
    if (pass_ == 1)
      finish_line_pass1();
    else
      finish_line_pass2();
  }
}

CompileResult Compilation::sequence() {
  std::string_view name(name_.data(), name_length_);
  open_files();
  reader_.read_header();
  map_.text(msg::basic_file);
  map_.text(name);
  map_.text("\n\n");

  pass(1);
  code_size_ = ++output_offset_;
  check_line_calls();
  variable_pass();
  current_line_ = -1;
  if (error_count_ == 0 && code_size_ <= 1) {
    map_.text(msg::only_rem);
    ++error_count_;
  }
  // Every size and address of the compiled program file is a 16-bit word.
  if (compiled::header_size + code_size_ + descriptor::size * std::uint32_t{variable_count_} > 0xFFFF)
    stop_for_capacity(msg::program_too_large);
  if (error_count_ != 0) {
    write_total();
    return CompileResult::program_errors;
  }

  reader_.close();
  if (!reader_.open(name)) end_compilation(CompileResult::reopen_failed);
  reader_.skip_header();
  DerivedName code_name = derive(name, Extension::bht);
  if (!code_file_.create(code_name.view())) end_compilation(CompileResult::create_failed);
  code_created_ = true;
  write_program_header();
  pass(2);
  if (error_count_ != 0) {
    write_total();
    return CompileResult::program_errors;
  }
  write_descriptor_table();
  if (!code_file_.close()) end_compilation(CompileResult::code_write_failed);
  write_layout_report();
  return CompileResult::success;
}

// The one way out: close what is open, keep the map only with the layout or the
// error list, and keep the compiled program file only after success.
CompileResult Compilation::finish(CompileResult code) {
  reader_.close();
  if (code == CompileResult::success) {
    if (!code_file_.close()) code = CompileResult::code_write_failed;
  } else {
    code_file_.abandon();
  }
  bool keep_map = code == CompileResult::success || code == CompileResult::program_errors;
  if (keep_map) {
    if (!map_.close()) {
      code = CompileResult::map_write_failed;
      keep_map = false;
    }
  } else {
    map_.abandon();
  }
  if (code != CompileResult::success && code_created_)
    platform::dos().remove(derive(std::string_view(name_.data(), name_length_), Extension::bht).view());
  if (!keep_map && map_created_)
    platform::dos().remove(derive(std::string_view(name_.data(), name_length_), Extension::temp_map).view());
  return code;
}

}  // namespace orvel::basic
