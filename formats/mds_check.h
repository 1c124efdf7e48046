// formats/mds_check.h - what is in an MDS file, and whether it is whole (library
// orvel_mds_check: behind mdsinfo, and the loader of the handheld simulator).
//
//   inspect(name, text, further)   reads a RAM or ROM MDS file through the record
//                                  decoder and the layouts of formats/, with every
//                                  check a download depends on; `further` gives the
//                                  text of another file of a ROM (named in its header)
//   describe(inspection)           the report, in the columns of the listing file
//   find_component(inspection, n)  the component with handheld name or development
//                                  system file name n (any case)
//
// The inspection never reads outside the texts, however they are damaged: a ROM
// image is at most 128 KB and a RAM file's contents are at most its text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::mdsinfo {

struct Component {
  std::string dev_name;        // from the "**" trailer, or made from the handheld name
  std::string handheld_name;
  char file_type = 0;
  std::uint32_t actual_size = 0;
  std::uint16_t allocated_paras = 0;
  std::uint16_t increment_paras = 0;  // RAM
  std::uint16_t paragraph = 0;        // ROM: where the contents stand on the handheld
  std::vector<std::uint8_t> bytes;    // the contents as they will stand on the handheld
};

// One problem: the file it is in, its line (1 for the first line; the line after the
// last one for something missing at the end) and what is wrong.
struct Problem {
  std::string file;
  std::size_t line = 0;
  std::string message;
};

struct Inspection {
  bool rom = false;
  int rom_size_kb = 0;
  int directory_number = 0;
  std::vector<std::string> files;  // file 1 and, for a ROM, the files its header names
  std::vector<Component> components;
  std::vector<std::uint8_t> rom_image;  // ROM: its bytes from offset 0, as far as they were read
  std::uint32_t space_paras = 0;   // what the handheld must have room for
  std::vector<Problem> problems;
  // False when the text is no MDS file at all (empty, no record, or neither a RAM
  // directory record nor a ROM header first): there is nothing to describe.
  bool recognised = true;
  bool whole() const { return problems.empty(); }
};

// The text of a further ROM file named `name` in the header of the first, and the
// name it is reported under; nullopt when it cannot be read.
struct FurtherFile {
  std::string shown_name;
  std::string text;
};
using FurtherFileReader = std::function<std::optional<FurtherFile>(std::string_view name)>;

Inspection inspect(std::string_view name, std::string_view text, const FurtherFileReader& further);
std::string describe(const Inspection& inspection);
const Component* find_component(const Inspection& inspection, std::string_view name);

}  // namespace orvel::mdsinfo
