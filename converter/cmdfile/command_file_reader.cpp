// Reads a command file into the job, one character at a time. Every step of the grammar
// starts from the current character; a step that fails reports its message, which in
// command-file mode ends the program, and in interactive mode lets reading go on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/cmdfile/command_file.h"
#include "converter/cmdfile/command_file_errors.h"
#include "converter/job/digits.h"
#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/names.h"
#include "formats/mds_layout.h"
#include "platform/dos.h"

namespace orvel {
namespace {

using Msg = CommandFileMessage;

constexpr int end_of_file = -1;
constexpr int line_end = '\r';

constexpr std::size_t keyword_max = 3;
constexpr std::size_t rom_size_max = 3;
constexpr std::size_t directory_number_max = 1;
constexpr std::size_t name_field_max = 127;
constexpr std::size_t file_type_max = 126;
constexpr std::size_t size_field_max = 4;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_white(int c) { return is_blank(c) || c == line_end; }
bool is_decimal(char c) { return c >= '0' && c <= '9'; }

enum class Token { read, end_of_file, too_long };
enum class Line { entry, end_of_list, illegal_format };

// Closes the command file on every way out of the reader, a test's caught exit included.
class OpenCommandFile {
 public:
  explicit OpenCommandFile(platform::Handle handle) : handle_(handle) {}
  ~OpenCommandFile() { platform::dos().close(handle_); }
  OpenCommandFile(const OpenCommandFile&) = delete;
  OpenCommandFile& operator=(const OpenCommandFile&) = delete;
  platform::Handle handle() const { return handle_; }

 private:
  platform::Handle handle_;
};

class CommandFileReader {
 public:
  CommandFileReader(ConversionJob& job, platform::Handle file, std::string_view typed_name)
      : job_(job), file_(file), typed_name_(typed_name) {}

  void read() {
    read_first_line();
    if (!read_output_names()) skip_past_asterisk_line();
    for (int i = 0; i < component_table_size; ++i) clear_entry(job_, i);
    int count = 0;
    bool illegal = false;
    while (count < component_table_size) {
      Line line = read_component_line(count);
      if (line == Line::end_of_list) break;
      if (line == Line::illegal_format) {
        report(Msg::illegal_format, entry(count).dev_name);
        clear_entry(job_, count);
        illegal = true;
        break;
      }
      ++count;
    }
    job_.component_count = count;
    if (!illegal) check_counts(count);
  }

 private:
  ComponentEntry& entry(int index) { return job_.components[static_cast<std::size_t>(index)]; }
  bool command_file_mode() const { return job_.run_mode == RunMode::command_file; }
  void report(Msg message, const FormatArg& argument = 0) { report_command_file_error(job_, message, argument); }

  // --- characters -------------------------------------------------------------------

  // A carriage return is the line end, a line feed is dropped, and a read error counts
  // as the end of the file. The file is read a piece at a time, not a service call
  // for every character.
  void advance() {
    if (input_ended_) {
      current_ = end_of_file;
      return;
    }
    for (;;) {
      if (next_ == filled_) {
        auto got = platform::dos().read(file_, piece_.data(), piece_.size());
        if (!got || *got == 0) {
          current_ = end_of_file;
          return;
        }
        next_ = 0;
        filled_ = *got;
      }
      const unsigned char byte = piece_[next_++];
      if (byte == '\n') continue;
      current_ = byte;
      return;
    }
  }
  void skip_white() {
    while (is_white(current_)) advance();
  }
  void skip_blanks() {
    while (is_blank(current_)) advance();
  }
  void skip_to_line_end() {
    while (current_ != line_end && current_ != end_of_file) advance();
  }
  bool at_line_end_after_blanks() {
    skip_blanks();
    return current_ == line_end;
  }

  // Takes the characters from the current one up to the next white space, which
  // becomes the current character. The run is consumed up to the longest token the
  // format has anywhere, but `text_` keeps at most `max` characters, so no length of
  // input can grow it. A run longer than any token (a file that is no command file,
  // a device without end) is the end of what the reader takes from the file: the
  // step fails with its error, and whatever follows reads as the end of the file.
  Token read_token(std::size_t max) {
    text_.clear();
    bool too_long = false;
    std::size_t run = 0;
    while (current_ != end_of_file && !is_white(current_)) {
      if (++run > name_field_max) {
        input_ended_ = true;
        current_ = end_of_file;
        return Token::too_long;
      }
      if (text_.size() < max)
        text_.push_back(static_cast<char>(current_));
      else
        too_long = true;
      advance();
    }
    if (current_ == end_of_file) return Token::end_of_file;
    return too_long ? Token::too_long : Token::read;
  }

  // --- first line and output names ------------------------------------------------

  void read_first_line() {
    current_ = ' ';
    skip_white();
    const std::string keyword = read_token(keyword_max) == Token::read ? to_upper_ascii(text_) : std::string();
    if (keyword != "ROM" && keyword != "RAM") report(Msg::first_line);
    if (keyword == "ROM") {
      read_rom_geometry();
    } else {
      job_.mds_kind = MdsKind::ram;
      output_count_ = 1;
    }
    if (current_ != line_end && !at_line_end_after_blanks()) {
      report(Msg::output_name);
      skip_to_line_end();
    }
  }

  void read_rom_geometry() {
    job_.mds_kind = MdsKind::rom;
    job_.directory_number = 1;
    job_.directory_bytes = 512;
    output_count_ = 0;
    skip_white();
    std::optional<int> size;
    if (read_token(rom_size_max) == Token::read) size = decimal_rom_size(text_);
    if (!size) {
      report(Msg::rom_size);
      skip_to_line_end();
      return;
    }
    job_.rom_size_kb = static_cast<std::uint16_t>(*size);
    job_.directory_bytes = directory_bytes_for_rom(*size);
    output_count_ = *size / 32;
    skip_blanks();
    bool good = current_ != line_end && current_ != end_of_file && read_token(directory_number_max) == Token::read &&
                is_decimal(text_[0]) && mds::legal_directory_number(*size, text_[0] - '0');
    if (!good) {
      static constexpr Msg by_size[] = {Msg::directory_number_32, Msg::directory_number_64,
                                        Msg::directory_number_96, Msg::directory_number_128};
      report(by_size[output_count_ - 1]);
      job_.directory_number = 1;
      skip_to_line_end();
      return;
    }
    job_.directory_number = static_cast<std::uint16_t>(text_[0] - '0');
  }

  static std::optional<int> decimal_rom_size(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
      if (!is_decimal(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (digits.empty() || !mds::legal_rom_size(value)) return std::nullopt;
    return value;
  }

  // Returns true when a "*" in place of an output name ended the names (and with them
  // the asterisk line).
  bool read_output_names() {
    for (int i = 0; i < output_count_; ++i) {
      auto& name = job_.output_names[static_cast<std::size_t>(i)];
      name.clear();
      skip_white();
      if (read_output_name(name)) continue;
      report(Msg::output_name);
      name.clear();
      if (!text_.empty() && text_[0] == '*') {
        if (i == 0) name = build_name(typed_name_, Extension::mds);
        return true;
      }
      skip_to_line_end();
    }
    return false;
  }

  bool read_output_name(FixedText<output_name_max>& name) {
    if (read_token(output_name_max) != Token::read) return false;
    if (text_.substr(0, text_.find('.')).size() > base_name_max) return false;
    std::string built = build_name(text_, Extension::mds);
    if (!is_legal_file_name(built) || built.find('\0') != std::string::npos) return false;
    if (!at_line_end_after_blanks()) return false;
    name = built;
    return true;
  }

  void skip_past_asterisk_line() {
    while (current_ != '*' && current_ != end_of_file) advance();
    skip_to_line_end();
  }

  // --- component lines --------------------------------------------------------------

  Line read_component_line(int index) {
    ComponentEntry& e = entry(index);
    skip_white();
    if (current_ == end_of_file) return Line::end_of_list;
    Token field_token = read_token(name_field_max);
    // A last line cut off by the end of the file is not part of the list.
    if (field_token == Token::end_of_file) return Line::end_of_list;
    const std::string field = text_;

    std::string_view dev = std::string_view(field).substr(0, field.find_first_of("()"));
    if (dev.size() > static_cast<std::size_t>(dev_name_max)) {
      if (field_token == Token::read) report(Msg::dev_name_too_long, dev_name_max);
      dev = dev.substr(0, dev_name_max);
    }
    e.set_dev_name(dev);
    // A field too long to be read would have its rest taken for further fields: the
    // line cannot be understood, and is refused as a whole rather than dropped.
    if (field_token == Token::too_long) return Line::illegal_format;

    std::size_t last_open = field.rfind('('), last_close = field.rfind(')');
    bool parenthesised = last_open != std::string::npos && last_close != std::string::npos &&
                         last_close > last_open + 1;
    if (dev.empty()) {
      if (parenthesised)
        report(Msg::missing_dev_name, text_in_parentheses(field));
      else
        report(Msg::dev_name, field);
    }
    if (field[0] == '*') {
      if (field.size() > 1) return Line::illegal_format;
      clear_entry(job_, index);
      return Line::end_of_list;
    }
    if (!is_legal_file_name(dev) || has_forbidden_character(extension_of(dev)) ||
        dev.find('\0') != std::string_view::npos)
      report(Msg::dev_name, dev);

    read_handheld_name(index, field, parenthesised);
    return read_type_and_sizes(index);
  }

  // The text after the first "(" up to the next ")".
  static std::string_view text_in_parentheses(std::string_view field) {
    std::size_t open = field.find('(');
    std::size_t close = field.find(')', open + 1);
    return field.substr(open + 1, close - open - 1);
  }

  void read_handheld_name(int index, std::string_view field, bool parenthesised) {
    ComponentEntry& e = entry(index);
    bool has_open = field.find('(') != std::string_view::npos;
    bool has_close = field.find(')') != std::string_view::npos;
    if (!has_open && !has_close) {
      DefaultHandheldName derived = default_handheld_name(e.dev_name);
      e.handheld_name = derived.name;
      switch (derived.status) {
        case name_begins_with_digit: report(Msg::handheld_begins_with_digit, e.handheld_name); break;
        case name_not_alphanumeric: report(Msg::handheld_not_alphanumeric, e.handheld_name); break;
        case name_unusable: report(Msg::handheld_unusable, e.handheld_name); break;
        default: break;  // no base name: the name check has refused the file name already
      }
    } else if (parenthesised && !text_in_parentheses(field).empty()) {
      std::string_view given = text_in_parentheses(field);
      if (given.size() > static_cast<std::size_t>(handheld_name_max)) {
        if (command_file_mode())
          report(Msg::handheld_too_long, given);
        else
          command_file_error_flag() = true;
      }
      e.handheld_name = given;  // keeps the first four characters
      // A NUL would end the name early and leave the rest unchecked.
      if (given.substr(0, handheld_name_max).find('\0') != std::string_view::npos)
        report(Msg::handheld_not_alphanumeric, e.handheld_name);
    } else {
      // Only one parenthesis, or nothing between them; also "()" before a later pair,
      // which would leave the entry without any handheld name.
      report(Msg::handheld_name, e.dev_name);
    }
    // Only a-z are capitalised: moving every byte from 'a' upward down by 20h would turn
    // bytes 81h-9Ah into lower-case letters that pass the name check.
    e.handheld_name = to_upper_ascii(e.handheld_name);
    switch (check_handheld_name(job_, index)) {
      case name_begins_with_digit: report(Msg::handheld_begins_with_digit, e.handheld_name); break;
      case name_not_alphanumeric: report(Msg::handheld_not_alphanumeric, e.handheld_name); break;
      case name_duplicate: report(Msg::duplicate_handheld_name, e.handheld_name); break;
      default: break;
    }
  }

  Line read_type_and_sizes(int index) {
    ComponentEntry& e = entry(index);
    skip_blanks();
    if (current_ == line_end || current_ == end_of_file) {
      report(Msg::file_type, e.handheld_name);
      return finish_line();
    }
    if (read_token(file_type_max) != Token::read) {
      report(Msg::file_type, e.handheld_name);
      return Line::illegal_format;
    }
    if (text_.size() > 1) report(Msg::file_type, e.handheld_name);
    e.file_type = to_upper_ascii(text_[0]);
    if (!type_fits_extension(e.file_type, e.dev_name)) {
      report(Msg::file_type, e.handheld_name);
      return finish_line();
    }
    if (e.file_type == file_type_data && job_.mds_kind == MdsKind::ram) {
      measure(job_, index);
      auto allocated = read_size_field();
      if (!allocated) {
        report(Msg::allocated_size, e.handheld_name);
        return finish_line();
      }
      e.allocated_paras = *allocated;
      if (e.allocated_paras < paragraphs_for(e.actual_size)) report(Msg::allocated_size, e.handheld_name);
      auto increment = read_size_field();
      if (!increment) {
        report(Msg::size_increment, e.handheld_name);
        return finish_line();
      }
      e.increment_paras = *increment;
    }
    if (current_ == line_end || at_line_end_after_blanks()) return Line::entry;
    if (command_file_mode()) return Line::illegal_format;
    return finish_line();
  }

  static bool type_fits_extension(char type, std::string_view dev_name) {
    switch (classify_by_extension(dev_name)) {
      case file_type_program: return type == file_type_program || type == file_type_data || type == file_type_handler;
      case file_type_basic: return type == file_type_basic;
      default: return type == file_type_data;
    }
  }

  // One to four hexadecimal digits after blanks, on the same line.
  std::optional<std::uint16_t> read_size_field() {
    skip_blanks();
    if (current_ == line_end || current_ == end_of_file) return std::nullopt;
    if (read_token(size_field_max) != Token::read || classify_digits(text_) == DigitClass::refused)
      return std::nullopt;
    return static_cast<std::uint16_t>(hexadecimal_value(text_));
  }

  Line finish_line() {
    skip_to_line_end();
    return Line::entry;
  }

  // --- counts ----------------------------------------------------------------------

  void check_counts(int count) {
    if (count == 0) report(Msg::no_component_files);
    if (count == component_table_size) {
      skip_white();
      if (current_ != end_of_file && current_ != '*') report(Msg::too_many_files, component_table_size);
    }
    if (job_.mds_kind == MdsKind::rom && count > component_file_limit(job_))
      report(Msg::too_many_for_rom, component_file_limit(job_));
  }

  ConversionJob& job_;
  platform::Handle file_;
  std::string_view typed_name_;
  int current_ = ' ';
  bool input_ended_ = false;  // a run longer than any token ended what is read
  int output_count_ = 0;
  std::string text_;  // the last token read
  std::array<unsigned char, 4096> piece_;  // the part of the file read, [next_, filled_) still to come
  std::size_t next_ = 0, filled_ = 0;
};

[[noreturn]] void refuse_command_file(ConversionJob& job, int code, std::string_view typed_name) {
  console().write(format_text("%s\n", format_text(error_message(code), typed_name)));
  fatal_exit(job);
}

}  // namespace

void read_command_file(ConversionJob& job, std::string_view typed_name) {
  if (job.run_mode == RunMode::interactive) command_file_error_flag() = false;
  if (!is_legal_file_name(typed_name)) refuse_command_file(job, errors::illegal_command_file_name, typed_name);
  auto handle = platform::dos().open(build_name(typed_name, Extension::cmd), platform::Access::read);
  if (!handle) refuse_command_file(job, errors::command_file_not_found, typed_name);
  OpenCommandFile file(*handle);
  CommandFileReader(job, file.handle(), typed_name).read();
}

}  // namespace orvel
