// converter/basic/messages.h - the texts of the compiler's error list and map file.
// Every error message begins with a blank: the line prefix ends with a colon and
// the message supplies the space after it.
#pragma once

#include <string_view>

namespace orvel::basic::msg {

using std::string_view;

// Capacity limits; they end the compilation at once.
inline constexpr string_view program_too_large = " program too large to be converted by ORVEL";
inline constexpr string_view variable_space_exceeded = " available variable space exceeded";

// Declarations.
inline constexpr string_view dim_after_statement =
    " only INTEGER, OPTION BASE, PARAM and REM allowed before DIM";
inline constexpr string_view param_in_main = " PARAM statement is not allowed in program \"MAIN\"";
inline constexpr string_view param_after_code = " only REM allowed before PARAM";
inline constexpr string_view already_dimensioned = " variable has already been dimensioned";
inline constexpr string_view string_length_range = " string length must be 1-255";
inline constexpr string_view subscript_range_base0 = " array subscript must be 0-32,768";
inline constexpr string_view subscript_range_base1 = " array subscript must be 1-32,768";
// Also the answer to a DIM list that the record's end cuts short; a PARAM list cut that way gets
// the fatal error instead.
inline constexpr string_view dim_syntax = " syntax error found in DIM statement";
inline constexpr string_view integer_syntax = " syntax error found in INTEGER statement";
inline constexpr string_view already_integer = " variable has already been defined by INTEGER statement";
// An OPTION BASE whose record ends before any number gets this message too.
inline constexpr string_view option_base_zero_only = " only OPTION BASE 0 is allowed";
inline constexpr string_view option_base_twice = " OPTION BASE has already been defined";
inline constexpr string_view already_def_fn = " function has already been defined by DEF FN statement";
inline constexpr string_view already_param = " variable has already been defined by PARAM statement";
inline constexpr string_view dimension_count_zero = " array subscript must be 1-32767";
inline constexpr string_view array_too_large = " maximum array size is 65,535 bytes";
inline constexpr string_view string_integer = " string variable not allowed in INTEGER statement";

// Statements and elements.
inline constexpr string_view illegal_statement = " illegal statement";
inline constexpr string_view call_syntax = " syntax error found in %CALL statement";
inline constexpr string_view unresolved_line = " unresolved reference to line ";
inline constexpr string_view not_dimensioned = " array has not been dimensioned";
// Given once for a string, however many NULs it holds.
inline constexpr string_view nul_in_string = " \"&00\" is not allowed as part of a string constant";
inline constexpr string_view illegal_function = " illegal function";
// report_annotation copies the typed text after this bracket and adds the closing one.
inline constexpr string_view unresolved_typed_line = " unresolved reference to line [";
// Marks input that does not fit together, such as a variable id without a variable or a compiled
// line over 255 bytes. Reporting it does not by itself stop the compilation: finish_line_pass1
// carries on, while finish_line_pass2 ends when the passes disagree on a position.
inline constexpr string_view fatal_error = " ORVEL fatal error";

// Map file.
inline constexpr string_view basic_file = "BASIC file: ";
// Written once, before the first message; the second line feed leaves a blank line below it.
inline constexpr string_view errors_heading = "The following errors were detected:\n\n";
// begin_error_line adds the number and the colon.
inline constexpr string_view line_prefix = "    Line ";
// Three blanks, because the message brings the fourth; its text then starts in the same column as
// the word "Line".
inline constexpr string_view no_line_prefix = "   ";
// The leading line feed sets the total apart from the messages; write_total adds the count and
// ends the line.
inline constexpr string_view error_total = "\nTotal number of errors: ";
inline constexpr string_view only_rem = "Error: BASIC program contains only REM statements\n";
// Opens the layout report, so a map with this line goes on with sizes and variables.
inline constexpr string_view no_errors = "No errors detected.\n";

}  // namespace orvel::basic::msg
