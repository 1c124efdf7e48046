// bastok: tokenized BASIC program files for the kit's tests and examples.
//   bastok build LISTING OUT.BAS     a program file from a readable listing
//   bastok dump FILE.BHT             a compiled program file, readable
//   bastok compile FILE.BAS NAME     runs the compiler (exit status: its result code)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "converter/basic/compile.h"
#include "formats/basic_listing.h"
#include "platform/input_file.h"
#include "platform/standard_output.h"
#include "tools/bastok/bht_dump.h"

namespace {

// A compiled program runs in the handheld's memory, 1 MB at the most; a listing
// of a program that large is far below 16 MB. Either limit keeps a wrong input (a
// device, an endless pipe) from being held whole.
constexpr platform::InputLimit largest_listing{16u << 20, "far more than a program the handheld can hold"};
constexpr platform::InputLimit largest_compiled{1u << 20, "more than the handheld's memory holds"};

bool read_file(const char* path, platform::InputLimit limit, std::string& contents) {
  try {
    contents = platform::read_input_file(path, limit);
    return true;
  } catch (const platform::InputError& e) {
    std::cerr << "bastok: " << e.what() << "\n";
    return false;
  }
}

int usage() {
  std::cerr << "usage: bastok build LISTING OUT.BAS | bastok dump FILE.BHT | bastok compile FILE.BAS NAME\n";
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  if (command == "build" && argc == 4) {
    std::string listing;
    if (!read_file(argv[2], largest_listing, listing)) return 1;
    bastok::BuildResult result = bastok::build_program(listing);
    if (!result.error.empty()) {
      std::cerr << argv[2] << ": " << result.error << "\n";
      return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.bytes.data()),
              static_cast<std::streamsize>(result.bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "bastok: cannot write " << argv[3] << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "dump" && argc == 3) {
    std::string contents;
    if (!read_file(argv[2], largest_compiled, contents)) return 1;
    std::cout << bastok::dump_compiled_program(std::vector<std::uint8_t>(contents.begin(), contents.end()));
    return 0;
  }
  if (command == "compile" && argc == 4) {
    static const char* const meanings[] = {
        "success: NAME.BHT and the map NAME.%%B written",
        "",
        "the input could not be opened again",
        "not a .BAS name of at most 20 characters, input not found, or NAME.BHT not created",
        "the map NAME.%%B could not be created",
        "header checksum wrong",
        "the file ends before its end markers, or a read failed",
        "writing NAME.BHT failed",
        "writing the map failed",
        "the program has errors: see the map NAME.%%B",
    };
    auto result = static_cast<int>(orvel::basic::compile(argv[2], argv[3]));
    std::cout << "result code " << result << ": " << meanings[result] << "\n";
    return result;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("bastok", run(argc, argv), 1); }
