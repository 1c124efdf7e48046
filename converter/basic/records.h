// converter/basic/records.h - the layouts of the work area's records. Bytes 0 and 1
// of every record are its size and kind; listed records keep their key in bytes
// 2-3 and their link in bytes 4-5 (work_area.h).
#pragma once

#include <cstddef>

#include "formats/basic_program_files.h"

namespace orvel::basic {

// Kind 0x0F, one per input line in file order.
namespace line_record {
inline constexpr std::size_t size = 8;
inline constexpr std::size_t input_offset = 2;   // of the line record in the line area
inline constexpr std::size_t output_offset = 4;  // of its compiled record in the code
inline constexpr std::size_t number = 6;
}  // namespace line_record

// Declarations (DIM 0x39, INTEGER 0x3A, DEF FN 0x3B, PARAM 0x4C): key = variable id.
namespace declaration {
inline constexpr std::size_t line = 6;  // of the declaring statement
inline constexpr std::size_t plain_size = 9;
inline constexpr std::size_t string_length = 8;  // DIM
inline constexpr std::size_t element_size = 8;   // INTEGER
inline constexpr std::size_t bound_count = 9;    // DIM with a subscript list
inline constexpr std::size_t bounds = 10;        // DIM: 16-bit bounds as written
inline constexpr std::size_t max_bounds = (255 - bounds) / 2;
inline constexpr std::size_t def_fn_size = 12;
inline constexpr std::size_t entry_address = 10;  // DEF FN
}  // namespace declaration

// Kind 0x44: key = address of the data statement's text.
namespace data_record {
inline constexpr std::size_t size = 6;
}

// Kind 0x4F: key = the line number a %CALL names.
namespace line_call_record {
inline constexpr std::size_t size = 8;
inline constexpr std::size_t calling_line = 6;
}  // namespace line_call_record

// Kind 0x05, one per input variable in input order.
namespace variable_record {
inline constexpr std::size_t id = 2;
inline constexpr std::size_t descriptor_offset = 4;
inline constexpr std::size_t descriptor_size_field = 6;
inline constexpr std::size_t descriptor = 8;  // as the compiled program file holds it
// Arrays: the bound count, then the bounds; then the name.
inline constexpr std::size_t bound_count = descriptor + basic::descriptor::size;
inline constexpr std::size_t fixed_size = bound_count + 1;  // with the name's ending 0
}  // namespace variable_record

}  // namespace orvel::basic
