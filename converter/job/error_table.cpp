/*
 * Turns error codes into console text by using the code as the index into one constant table.
 * rom_fit_error works the other way round: it picks a code from a ROM size, and that code then
 * goes to error_message. The views returned point at string literals, so they stay valid for the
 * whole run.
 */
#include "converter/job/error_table.h"

#include <array>

namespace orvel {
namespace {

// The position is the code, so a text must stay at the index its errors:: name gives. The empty
// strings hold places 8, 11, 15 and 18; removing one would shift each later message onto the wrong
// code.
constexpr std::array<std::string_view, error_table_size> messages{
    "Error: create failed\a",
    "Error: illegal file name\a",
    "Error: file not found\a",
    "Error: file \"%s\" is in illegal MDS format\a",
    "Error: illegal .EXE format\a",
    "Error: illegal .BAS format\a",
    "Error: read failed\a",
    "Error: write failed\a",
    "",
    "Syntax error: see .BMP file\a",
    "Error: unable to create file \"%s\"\a",
    "",
    "Error: seek failed\a",
    "Error: illegal command file\a",
    "Error: will not fit in 32 KB ROM\a",
    "",
    "Error: will not fit in 256 KB RAM\a",
    "Error: program file is length 0\a",
    "",
    "Error: file name \"%s\"\r\n       is longer than 20 characters\a",
    "Error: command file name \"%s\"\r\n       is longer than 20 characters\a",
    "Error: unable to create temporary output file \"%s\"\a",
    "Error: duplicate handheld file name\a",
    "Error: handheld file name must be alphanumeric\a",
    "Error: handheld file name must begin with a letter\a",
    "Error: legal handheld file name required\a",
    "Error: illegal output file name \"%s\"\a",
    "Error: illegal output file name\a",
    "Error: directory number must be 1-4 for 32 KB ROM\a",
    "Error: illegal command file name \"%s\"\a",
    "Error: illegal map file name\a",
    "Error: too many characters (limit %d)\a",
    "Error: ROM size must be 32, 64, 96 or 128\a",
    "Error: command file \"%s\" not found\a",
    "Error: directory number must be 1-3 for 64 KB ROM\a",
    "Error: directory number must be 1-2 for 96 KB ROM\a",
    "Error: will not fit in 64 KB ROM\a",
    "Error: will not fit in 96 KB ROM\a",
    "Error: will not fit in 128 KB ROM\a",
    "Error: allocated size must be 0-FFFFh and not less than actual size\a",
    "Error: size increment must be 0-FFFFh\a",
    "Error: the number of component files exceeds %d\a",
    "Error: file type must be A, D or H\a",
    "Warning: error occurred while processing command file\a",
};

}  // namespace

std::string_view error_message(int code) {
  // errors::none (-1) ends here with an empty text; cast to size_t it would become a huge index.
  if (code < 0 || code >= error_table_size) return {};
  return messages[static_cast<std::size_t>(code)];
}

std::int16_t rom_fit_error(int rom_size_kb) {
  switch (rom_size_kb) {
    case 64: return errors::too_big_for_rom_64;
    case 96: return errors::too_big_for_rom_96;
    case 128: return errors::too_big_for_rom_128;
    // 32 and any size without a case of its own give code 14.
    default: return errors::too_big_for_rom_32;
  }
}

}  // namespace orvel
