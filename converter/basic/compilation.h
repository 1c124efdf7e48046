// converter/basic/compilation.h - the state of one compilation and the steps that
// work on it. compile() makes one Compilation on the stack and runs it; every
// record it creates lives in its work area, every byte it reads or writes passes
// through its fixed buffers.
//
// The steps are spread over files by their job:
//   compile.cpp          the compilation sequence and the single exit routine
//   error_list.cpp       the error list of the map file
//   elements.cpp         translation of single elements
//   statements.cpp       the statement loop of a line and the special statements
//   declarations.cpp     DIM, INTEGER, PARAM, OPTION BASE and DEF FN collectors
//   line_finish.cpp      separators, line table upkeep, reference patching
//   variable_pass.cpp    descriptors and storage of the variables
//   program_file.cpp     the compiled program file and the layout report
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/basic/block_writer.h"
#include "converter/basic/compile.h"
#include "converter/basic/program_reader.h"
#include "converter/basic/records.h"
#include "converter/basic/work_area.h"
#include "formats/basic_program_files.h"

namespace orvel::basic {

// Statement tokens with a treatment of their own.
namespace token {
inline constexpr std::uint8_t until_keyword = 0x32;  // ends the conditional statement
inline constexpr std::uint8_t conditional = 0x37;
inline constexpr std::uint8_t dim = 0x39;
inline constexpr std::uint8_t integer = 0x3A;
inline constexpr std::uint8_t def_fn = 0x3B;
inline constexpr std::uint8_t output = 0x3C;
inline constexpr std::uint8_t option_base = 0x3F;
inline constexpr std::uint8_t data = 0x44;
inline constexpr std::uint8_t rem = 0x47;
inline constexpr std::uint8_t param = 0x4C;
inline constexpr std::uint8_t call = 0x4F;
inline constexpr std::uint8_t then_keyword = 0x7A;   // ends the conditional, emits nothing
inline constexpr std::uint8_t using_keyword = 0x7B;  // not allowed after a channel
}  // namespace token

class Compilation {
 public:
  Compilation(std::string_view dev_name, std::string_view handheld_name);
  CompileResult run();

 private:
  // compile.cpp
  CompileResult sequence();
  void open_files();
  void pass(int number);
  CompileResult finish(CompileResult code);
  void commit(std::uint8_t kind);

  // error_list.cpp
  void begin_error_line();
  void report(std::string_view message);
  void report_number(std::string_view message, std::uint16_t number);
  void report_annotation(std::size_t text_pos);
  void write_total();
  [[noreturn]] void stop_for_capacity(std::string_view message);

  // The line at hand: positions past the record's end read as the end of the line,
  // and no step leaves the record.
  std::uint8_t at(std::size_t pos) const { return pos < line_length_ ? line_[pos] : 0; }
  std::uint8_t here() const { return at(in_); }
  std::uint16_t word_at(std::size_t pos) const {
    return static_cast<std::uint16_t>(at(pos) | (at(pos + 1) << 8));
  }
  void step(std::size_t count) { in_ = in_ + count < line_length_ ? in_ + count : line_length_; }
  void emit(std::uint8_t byte) {
    if (out_len_ < out_.size()) out_[out_len_++] = byte;
  }
  void emit16(std::uint16_t word) {
    emit(static_cast<std::uint8_t>(word));
    emit(static_cast<std::uint8_t>(word >> 8));
  }
  static bool ends_statement(std::uint8_t c) {
    return c == code::end_of_line || c == code::separator || is_keyword(c);
  }

  // elements.cpp
  void skip_layout_and_annotations();
  void translate_element();
  std::uint8_t translate_function(std::uint8_t number);
  void copy_word_element();
  void copy_text_element();
  void translate_string();
  void translate_line_reference();
  void step_through_zero();
  void step_over_element();
  void step_over_statement();

  // statements.cpp
  void compile_line();
  void dispatch(std::uint8_t t);
  std::uint8_t translate_statement_token(std::uint8_t t);
  void copy_elements();
  void conditional_copy();
  void check_output_statement();
  void data_statement_pass1();
  void data_statement_pass2();
  bool names_system_routine() const;
  void check_call();
  void patch_call();
  void def_fn_pass2();

  // declarations.cpp
  bool collect_dim();
  void collect_integer();
  void collect_param();
  void collect_option_base();
  void collect_def_fn();
  // `rec`'s address field `field` will hold where `position` of the line at hand
  // ends up in the compiled program file.
  void note_address_fixup(RecordPos rec, std::size_t field, std::size_t position);

  // line_finish.cpp
  std::size_t output_element_length(std::size_t pos, std::size_t end) const;
  void normalise_separators();
  void fix_addresses();
  void finish_line_pass1();
  void finish_line_pass2();
  void check_line_calls();
  void patch_record();
  RecordPos find_line_by_input(std::uint16_t input_offset) const;
  RecordPos find_line_by_number(std::uint16_t number) const;
  RecordPos find_variable(std::uint16_t id) const;

  // variable_pass.cpp
  void variable_pass();
  // The element count of one dimension of an array: its bound, plus 1 under
  // OPTION BASE 0, in 16 bits (a bound of FFFFh then counts 0).
  std::uint16_t dimension_count(std::uint16_t bound) const {
    return static_cast<std::uint16_t>(bound + (option_base_ == 0 ? 1 : 0));
  }

  // program_file.cpp
  void write_program_header();
  void write_descriptor_table();
  void write_layout_report();
  void write_variable_line(RecordPos var);

  // Names and files.
  std::array<char, 20> name_{};  // capitalised input name
  std::size_t name_length_ = 0;
  bool name_too_long_ = false;
  std::array<char, 4> program_name_{};
  bool program_is_main_ = false;
  ProgramReader reader_;
  BlockWriter map_{CompileResult::map_write_failed};
  BlockWriter code_file_{CompileResult::code_write_failed};
  bool map_created_ = false;
  bool code_created_ = false;

  // Error list.
  int error_count_ = 0;
  bool heading_written_ = false;
  int current_line_ = -1;  // the line messages belong to; negative: none

  // Declarations.
  std::uint8_t option_base_ = 1;
  bool statement_seen_ = false;

  // Passes.
  int pass_ = 1;
  RecordBuffer line_{};
  std::size_t line_length_ = 0;
  std::size_t in_ = 0;
  std::array<std::uint8_t, record_buffer_size + 8> out_{};
  std::size_t out_len_ = 0;
  std::uint16_t input_offset_ = 0;
  std::uint32_t output_offset_ = 0;
  std::uint32_t code_size_ = 0;  // C, known after pass 1
  RecordPos data_cursor_ = no_record;
  bool data_started_ = false;

  // Separators removed from the line at hand (positions before the removal), and
  // the records of the line whose address field points into it.
  std::array<std::uint16_t, record_buffer_size + 8> removed_{};
  std::size_t removed_count_ = 0;
  struct AddressFixup {
    RecordPos rec;
    std::uint8_t field;
    std::uint16_t position;
  };
  std::array<AddressFixup, 128> fixups_{};
  std::size_t fixup_count_ = 0;

  // Where the line records and the variable records stand in the work area, in
  // creation order, so that lookups by input offset, by line number and by variable
  // id are binary searches (the keys grow with the records unless a huge file made
  // them wrap, or, for line numbers, the file has its lines out of order).
  std::array<RecordPos, work_area_limit / line_record::size> line_index_{};
  std::size_t line_count_ = 0;
  std::size_t pass2_line_ = 0;
  bool input_offsets_wrapped_ = false;
  bool line_numbers_fall_ = false;
  std::array<RecordPos, work_area_limit / variable_record::fixed_size + 1> variable_index_{};
  bool variable_ids_wrapped_ = false;

  // Variables.
  std::uint16_t variable_count_ = 0;
  std::uint16_t space_paragraph_ = 0;
  std::uint8_t space_offset_ = 0;

  WorkArea work_;
};

}  // namespace orvel::basic
