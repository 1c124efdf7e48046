// converter/job/error_table.h - the converter's numbered messages.
//
//   error_message(code)          the text of `code` (a format: some take a %s or %d);
//                                empty for the unused codes and for codes out of range
//   errors::...                  names for the codes, as stored in ComponentEntry::error_code
//   rom_fit_error(rom_size_kb)   the "will not fit" message code for a ROM size
//
// Every message ends with a bell character, so each error also sounds.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvel {

namespace errors {
enum : std::int16_t {
  none = -1,
  create_failed = 0,
  illegal_file_name = 1,
  file_not_found = 2,
  illegal_mds_format = 3,
  illegal_exe_format = 4,
  illegal_bas_format = 5,
  read_failed = 6,
  write_failed = 7,
  basic_syntax_error = 9,
  unable_to_create_file = 10,
  seek_failed = 12,
  illegal_command_file = 13,
  too_big_for_rom_32 = 14,
  too_big_for_ram = 16,
  program_length_zero = 17,
  file_name_too_long = 19,
  command_file_name_too_long = 20,
  unable_to_create_temp_output = 21,
  duplicate_handheld_name = 22,
  handheld_name_not_alphanumeric = 23,
  handheld_name_begins_with_digit = 24,
  handheld_name_required = 25,
  illegal_output_file_name_named = 26,
  illegal_output_file_name = 27,
  directory_number_rom_32 = 28,
  illegal_command_file_name = 29,
  illegal_map_file_name = 30,
  too_many_characters = 31,
  illegal_rom_size = 32,
  command_file_not_found = 33,
  directory_number_rom_64 = 34,
  directory_number_rom_96 = 35,
  too_big_for_rom_64 = 36,
  too_big_for_rom_96 = 37,
  too_big_for_rom_128 = 38,
  illegal_allocated_size = 39,
  illegal_size_increment = 40,
  too_many_component_files = 41,
  illegal_file_type = 42,
  command_file_warning = 43,
};
}  // namespace errors

inline constexpr int error_table_size = 44;

std::string_view error_message(int code);
std::int16_t rom_fit_error(int rom_size_kb);

}  // namespace orvel
