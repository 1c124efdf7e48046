// converter/screen/main_menu.h - the function-key menu above the component table,
// the ROM size and directory number dialogues and the component count check.
//
//   run_main_menu(job)                 "Status: Entering dev. sys. names ", keys F1 Quit,
//                                      F2 Create RAM MDS, F3 Create ROM MDS; every other key
//                                      edits the table. Returns once RAM or ROM is chosen
//                                      with valid parameters and the count fits.
//   ask_rom_size(job, row, column)     32, 64, 96 or 128 into rom_size_kb (error 32)
//   ask_directory_number(job, r, c)    1 to the ROM size's limit (errors 28, 34, 35)
//
// Prompts stand at row 4 (ROM size) and row 5 (directory number), column 25.
#pragma once

#include "converter/job/conversion_job.h"

namespace orvel {

inline constexpr int prompt_row = 4, prompt_column = 25;

void run_main_menu(ConversionJob& job);
void ask_rom_size(ConversionJob& job, int row, int column);
void ask_directory_number(ConversionJob& job, int row, int column);

// Entries in use: below component_count with a development system file name.
int used_entry_count(const ConversionJob& job);

}  // namespace orvel
