// converter/basic/compile.h - the BASIC compiler as the converter sees it.
//
// compile() turns the tokenized program file `dev_name` (it must end in ".BAS",
// any case) into NAME.BHT, the compiled program for the handheld, and writes the
// map file NAME.%%B with the variable layout or the error list. `handheld_name`
// (its first four characters) names the program. The compiler owns all its state
// for the call: nothing survives it but its output files, and it allocates nothing.
//
// Results: the map file is kept for success and program_errors and deleted for
// every other result; the compiled program file exists only after success.
#pragma once

#include <string_view>

namespace orvel::basic {

enum class CompileResult : int {
  success = 0,
  reopen_failed = 2,  // the input could not be opened again for pass 2
  create_failed = 3,  // not a ".BAS" name, input not opened, BHT not created
  map_create_failed = 4,
  bad_checksum = 5,
  read_failed = 6,        // a read failed or the file ended before its end markers
  code_write_failed = 7,  // writing NAME.BHT failed
  map_write_failed = 8,
  program_errors = 9,  // listed in the map file
};

CompileResult compile(std::string_view dev_name, std::string_view handheld_name);

}  // namespace orvel::basic
