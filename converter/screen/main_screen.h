// converter/screen/main_screen.h - the converter's main screen above the table.
//
//   main_screen_state()            description_loaded: a command file was read in
//                                  interactive mode or an MDS file was read back; the
//                                  screen then shows the MDS kind and the count read
//   draw_main_screen(job, warning) clears the screen (line wrap off) and draws the
//                                  sign-on row, "Output file(s)", the file count, the MDS
//                                  kind (when a description was loaded), the output names,
//                                  the table heading and eight blank key labels; makes
//                                  the screen active and, with `warning`, shows the
//                                  command-file warning (the reader found errors)
//   show_mds_kind(job)             row 1/2, column 25: "RAM MDS file" and 20 blanks, or
//                                  "ROM MDS file" and "Directory %d (%d KB)  "
//   draw_command_file_screen(job)  the screen of an unattended run: draw_main_screen, the
//                                  MDS kind (row 1 erased first) and the table from the top
//   check_component_count(job)     recounts component_count (last entry in use + 1); when
//                                  it exceeds directory_bytes / 16 - 1 shows error 41 with
//                                  that limit on the error line and returns false
//   show_output_names(job)         the names set, each at column 0 of row index + 2 after
//                                  20 blanks (how command-file mode shows them)
//   blank_output_name_row(k)       25 blanks over the row of output name k
//   show_file_count(count)         "Files: %d  " at row 2, column 47
//
// Positions: row 1 column 0 "Output file(s)"; rows 2-5 column 0 output names;
// row 2 column 47 "Files: %d  "; rows 7-9 the table heading.
#pragma once

#include "converter/job/conversion_job.h"

namespace orvel {

struct MainScreenState {
  bool description_loaded = false;
};
MainScreenState& main_screen_state();

inline constexpr int mds_kind_column = 25;
inline constexpr int files_row = 2, files_column = 47;
inline constexpr int output_names_row = 2;

void draw_main_screen(ConversionJob& job, bool command_file_warning);
void show_mds_kind(const ConversionJob& job);
void draw_command_file_screen(ConversionJob& job);
void show_output_names(const ConversionJob& job);
void blank_output_name_row(int k);
void show_file_count(int count);
bool check_component_count(ConversionJob& job);

}  // namespace orvel
