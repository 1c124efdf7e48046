/*
 * Takes DOS file names apart and builds new ones from them, by plain text scanning. Two scans
 * carry most of the work: base_name finds the last component, and extension_dot finds where the
 * extension starts; both step over ".\" and "..\" so that their dots do not count. Legality checks
 * and handheld names build on the first, build_name and classification on the second. Only measure
 * and output_name_repeats_earlier ask the platform about actual files.
 */
#include "converter/job/names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/same_file.h"

namespace orvel {
namespace {

// base_name looks no further than this; characters beyond it do not reach its result.
constexpr std::size_t path_scan_limit = 25;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal also compares lengths, so "BA" does not match "BAS".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return to_upper_ascii(x) == to_upper_ascii(y); });
}

// Length of the path step ".\" or "..\" starting at `pos`, 0 if there is none.
std::size_t path_step_at(std::string_view text, std::size_t pos) {
  // substr shortens itself at the end of the text, so a dot in last place is simply no step.
  if (text.substr(pos, 2) == ".\\") return 2;
  if (text.substr(pos, 3) == "..\\") return 3;
  return 0;
}

// Index of the first dot that is not part of a path step, or npos.
std::size_t extension_dot(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '.') continue;
    std::size_t step = path_step_at(name, i);
    if (step == 0) return i;
    // The loop's own ++i adds the last character of the step. In "..\A.BAS" the scan jumps from 0
    // to 3 and finds the dot at 4.
    i += step - 1;
  }
  return std::string_view::npos;
}

struct ExtensionRow {
  Extension code;
  std::string_view text;
};

// Two codes may share a text, as program and handler do with EXE, so the table can be read from
// code to text but not back.
constexpr std::array<ExtensionRow, 17> extension_table{{
    {Extension::mds, "MDS"},          {Extension::program, "EXE"},
    {Extension::handler, "EXE"},      {Extension::data, "DAT"},
    {Extension::basic, "BAS"},        {Extension::bht, "BHT"},
    {Extension::bmp, "BMP"},          {Extension::mbk, "MBK"},
    {Extension::mmp, "MMP"},          {Extension::mdr, "MDR"},
    {Extension::imp, "IMP"},          {Extension::temp_output, "%%%"},
    {Extension::temp_map, "%%B"},     {Extension::temp_listing, "%%M"},
    {Extension::temp_command, "%%C"}, {Extension::cmd, "CMD"},
    {Extension::cbk, "CBK"},
}};

// Holds ":" and "\", so a whole path would fail; is_legal_file_name therefore passes the base name
// alone.
constexpr std::string_view forbidden_characters = "\"*+,/:;<=>?[\\]|";
constexpr std::array<std::string_view, 5> reserved_device_names{"CON", "AUX", "PRN", "CRT", "CLOCK"};

bool is_reserved_device_name(std::string_view base) {
  std::string name = to_upper_ascii(base);
  if (std::find(reserved_device_names.begin(), reserved_device_names.end(), name) !=
      reserved_device_names.end())
    return true;
  // COM0 to COM9 match; COM10 is too long and counts as an ordinary name.
  return name.size() == 4 && name.starts_with("COM") && is_digit(name[3]);
}

}  // namespace

char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper_ascii(c);
  return out;
}

// The result is a view into path and lives only as long as the caller's text. For
// "A:\DIR\PROG.BAS" begin moves to 2, 3 and 7, and the dot at 11 ends the result "PROG". A path
// ending in "\" gives an empty name.
std::string_view base_name(std::string_view path) {
  std::string_view text = path.substr(0, std::min(path.size(), path_scan_limit));
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':' || c == '\\') {
      begin = i + 1;
    } else if (c == '.') {
      std::size_t step = path_step_at(text, i);
      if (step == 0) return text.substr(begin, i - begin);
      // For "..\X" i goes from 0 to 1 and the loop's ++i lands on the backslash at 2, which sets
      // begin to 3.
      i += step - 2;  // continue at the backslash, which starts the next component
    }
  }
  return text.substr(begin);
}

std::string_view extension_of(std::string_view name) {
  std::size_t dot = extension_dot(name);
  // "A" and "A." both give an empty extension.
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool has_forbidden_character(std::string_view text) {
  return text.find_first_of(forbidden_characters) != std::string_view::npos;
}

bool is_legal_file_name(std::string_view name) {
  std::string_view base = base_name(name);
  if (base.empty()) return false;
  if (has_forbidden_character(base)) return false;
  // The extension does not matter here: "CON.TXT" is refused because its base is CON.
  return !is_reserved_device_name(base);
}

// Looks only at entries before index, so of two equal names the later one is reported. An empty
// name passes the character checks but is still a duplicate of an earlier empty one. The index
// must be a valid component index.
int check_handheld_name(const ConversionJob& job, int index) {
  const auto& entries = job.components;
  std::string_view name = entries[static_cast<std::size_t>(index)].handheld_name;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == 0 && is_digit(name[i])) return name_begins_with_digit;
    if (!is_letter(name[i]) && !is_digit(name[i])) return name_not_alphanumeric;
  }
  // Comparing the raw field works because FixedText::assign fills the tail with NULs. It is
  // case-sensitive, so "Main" and "MAIN" count as different.
  for (int other = 0; other < index; ++other)
    if (std::memcmp(entries[static_cast<std::size_t>(other)].handheld_name.bytes,
                    entries[static_cast<std::size_t>(index)].handheld_name.bytes,
                    handheld_name_max) == 0)
      return name_duplicate;
  return name_ok;
}

DefaultHandheldName default_handheld_name(std::string_view dev_name) {
  DefaultHandheldName result;
  std::string_view base = base_name(dev_name);
  if (base.empty()) {
    result.status = name_no_base;
    return result;
  }
  // The cut comes before the checks, so a character past the limit cannot make the name fail.
  // "7UP.BAS" stops at its first character with name_begins_with_digit.
  std::string_view head = base.substr(0, std::min<std::size_t>(base.size(), handheld_name_max));
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (i == 0 && is_digit(head[i])) {
      result.status = name_begins_with_digit;
      return result;
    }
    if (!is_letter(head[i]) && !is_digit(head[i])) {
      result.status = name_not_alphanumeric;
      return result;
    }
  }
  if (head.empty()) {
    result.status = name_unusable;
    return result;
  }
  result.name.assign(to_upper_ascii(head));
  return result;
}

std::string_view extension_text(Extension code) {
  for (const auto& row : extension_table)
    if (row.code == code) return row.text;
  return {};
}

// "MAIN.BAS" with temp_map gives "MAIN.%%B", and "JOB" with temp_command gives "JOB.%%C". The
// source is cut to dev_name_max first, so the result can be longer than that limit. An empty
// source gives just a dot and the extension.
std::string build_name(std::string_view source, Extension code) {
  std::string name(source.substr(0, std::min<std::size_t>(source.size(), dev_name_max)));
  std::size_t dot = extension_dot(name);
  if (dot == std::string::npos) {
    name.push_back('.');
  } else {
    // Keeps the dot itself, so both branches end in one dot before the extension is added.
    name.resize(dot + 1);
  }
  name.append(extension_text(code));
  return name;
}

char classify_by_extension(std::string_view dev_name) {
  std::string_view extension = extension_of(dev_name);
  if (equal_ignoring_case(extension, "BAS")) return file_type_basic;
  if (equal_ignoring_case(extension, "EXE")) return file_type_program;
  return file_type_data;
}

void measure(ConversionJob& job, int index) {
  ComponentEntry& entry = job.components[static_cast<std::size_t>(index)];
  auto length = platform::file_length(entry.dev_name);
  // Without a length, actual_size keeps its previous value.
  if (!length) return;
  std::uint32_t size = *length;
  // A file shorter than its would-be EXE header has no contents at all.
  if (classify_by_extension(entry.dev_name) == file_type_program) size = size >= 512 ? size - 512 : 0;
  entry.actual_size = size;
}

bool output_name_repeats_earlier(const ConversionJob& job, int k) {
  const std::string_view name = job.output_names[k].view();
  for (int earlier = 0; earlier < k; ++earlier) {
    const std::string_view other = job.output_names[earlier].view();
    // The text comparison comes first and settles names differing only in case; same_file is asked
    // only when the spellings differ. Two empty names count as a repeat.
    if (to_upper_ascii(other) == to_upper_ascii(name) || platform::same_file(other, name)) return true;
  }
  return false;
}

}  // namespace orvel
