// mdsinfo: what is in an MDS file, and whether it is whole.
//
//   mdsinfo FILE.MDS                          the report on standard output
//   mdsinfo --extract NAME FILE.MDS OUT       one component's bytes into OUT
//   mdsinfo --extract-all FOLDER FILE.MDS     every component into FOLDER
//
// Problems go to standard error, one a line, as FILE:LINE: message. Exit status 0
// when the file is whole, 1 when it has problems (nothing is extracted then), 2 for
// a wrong command line or a file that cannot be read or written.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/mds_files.h"
#include "formats/mds_check.h"

namespace {

namespace fs = std::filesystem;
using orvel::mdsinfo::Component;
using orvel::mdsinfo::Inspection;

constexpr const char* usage =
    "usage: mdsinfo FILE.MDS\n"
    "       mdsinfo --extract NAME FILE.MDS OUT\n"
    "       mdsinfo --extract-all FOLDER FILE.MDS\n";

// Writes under a temporary name first, so that a failed write leaves no half file.
bool write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::path temporary = path;
  temporary += ".mdsinfo-part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code error;
    if (out.fail() || (fs::rename(temporary, path, error), error)) {
      fs::remove(temporary, error);
      std::cerr << "mdsinfo: cannot write " << path.string() << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string mds_name, extract_name, out_name, folder;
  if (args.size() == 1 && !args[0].starts_with("--")) {
    mds_name = args[0];
  } else if (args.size() == 4 && args[0] == "--extract") {
    extract_name = args[1], mds_name = args[2], out_name = args[3];
  } else if (args.size() == 3 && args[0] == "--extract-all") {
    folder = args[1], mds_name = args[2];
  } else {
    std::cerr << usage;
    return 2;
  }
  const auto text = platform::read_mds_text(mds_name);
  if (!text) {
    std::cerr << "mdsinfo: cannot read " << mds_name << "\n";
    return 2;
  }
  const Inspection inspection = orvel::mdsinfo::inspect(
      mds_name, *text, [&mds_name](std::string_view name) { return platform::read_further_mds_file(mds_name, name); });
  const bool extracting = !extract_name.empty() || !folder.empty();
  if (!extracting) std::cout << orvel::mdsinfo::describe(inspection);
  for (const auto& problem : inspection.problems)
    std::cerr << problem.file << ":" << problem.line << ": " << problem.message << "\n";
  if (!inspection.whole()) return 1;

  if (!extract_name.empty()) {
    const Component* component = orvel::mdsinfo::find_component(inspection, extract_name);
    if (!component) {
      std::cerr << "mdsinfo: " << mds_name << " holds no component " << extract_name << "\n";
      return 2;
    }
    return write_bytes(out_name, component->bytes) ? 0 : 2;
  }
  if (!folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    for (const Component& component : inspection.components)
      if (!write_bytes(fs::path(folder) / component.handheld_name, component.bytes)) return 2;
  }
  return 0;
}
