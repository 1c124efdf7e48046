// converter/job/names.h - development system file names and handheld file names.
//
//   base_name(path)                the base name of a DOS path (last component, before
//                                  its first dot; "." and ".." path steps skipped)
//   extension_of(name)             the text after the first dot that is not a path step
//   is_legal_file_name(name)       the legal file name check
//   has_forbidden_character(text)  true if text holds a character no file name may hold
//   check_handheld_name(job, i)    0 or 2 (duplicate), 3 (not alphanumeric), 4 (digit first)
//   default_handheld_name(dev)     the handheld name derived from a file name, or why not
//   build_name(source, extension)  the name builder: `source` with its extension replaced
//   classify_by_extension(name)    'B' for BAS, 'A' for EXE, 'D' otherwise
//   measure(job, i)                actual_size from the file's length (EXE: less 512)
//   to_upper_ascii(c), (text)      a-z to A-Z, nothing else
//   output_name_repeats_earlier(job, k)  whether output file name k names the same file
//                                  as one of the names before it
#pragma once

#include <string>
#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

// Extension codes of the name builder. The four file-type codes are the type letters,
// so a read-back entry's default name is build_name(name, Extension(entry.file_type)).
enum class Extension : int {
  mds = 1,
  mmp = 2,           // listing
  mbk = 3,           // backup of the previous MDS file
  bht = 4,           // compiled BASIC program
  mdr = 5,           // temporary ROM directory
  imp = 6,           // temporary ROM image records
  temp_output = 7,   // %%%
  temp_map = 8,      // %%B
  bmp = 9,           // BASIC map
  temp_listing = 10, // %%M
  cmd = 11,          // command file
  cbk = 12,          // backup of the previous command file
  temp_command = 13, // %%C
  program = 'A',     // EXE
  handler = 'H',     // EXE
  data = 'D',        // DAT
  basic = 'B',       // BAS
};

// Results of the handheld name checks.
inline constexpr int name_ok = 0;
inline constexpr int name_unusable = 1;
inline constexpr int name_duplicate = 2;
inline constexpr int name_not_alphanumeric = 3;
inline constexpr int name_begins_with_digit = 4;
inline constexpr int name_no_base = -1;

struct DefaultHandheldName {
  int status = name_ok;                       // name_ok or why no name could be made
  FixedText<handheld_name_max> name;          // capitals, NUL-padded; empty on failure
};

std::string_view base_name(std::string_view path);
std::string_view extension_of(std::string_view name);
bool is_legal_file_name(std::string_view name);
bool has_forbidden_character(std::string_view text);
int check_handheld_name(const ConversionJob& job, int index);
DefaultHandheldName default_handheld_name(std::string_view dev_name);
// The extension's letters; empty for a code that is not in the table.
std::string_view extension_text(Extension code);
std::string build_name(std::string_view source, Extension code);
char classify_by_extension(std::string_view dev_name);
void measure(ConversionJob& job, int index);
char to_upper_ascii(char c);
std::string to_upper_ascii(std::string_view text);
bool output_name_repeats_earlier(const ConversionJob& job, int k);

}  // namespace orvel
