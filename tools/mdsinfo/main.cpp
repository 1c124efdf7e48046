// mdsinfo: what is in an MDS file, and whether it is whole. Its command line and
// exit codes are in `help` below (mdsinfo --help).
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "formats/mds_check.h"
#include "platform/mds_files.h"
#include "platform/standard_output.h"
#include "tools/command_line/command_line.h"
#include "tools/output_files/output_files.h"

namespace {

namespace fs = std::filesystem;
using orvel::mdsinfo::Component;
using orvel::mdsinfo::Inspection;

const kit::tools::ToolHelp help{
    .name = "mdsinfo",
    .usage = {"FILE.MDS", "--extract NAME FILE.MDS OUT", "--extract-all FOLDER FILE.MDS"},
    .summary = "Tells what an MDS file holds and whether it is whole; problems go to standard error\n"
               "as FILE:LINE: message. The further files of a ROM are read from the names in its header.",
    .options = {{"--extract", "NAME", "write one component's bytes into OUT (NAME: its handheld\n"
                                      "or its development system file name; OUT - is standard output,\n"
                                      "a device or FIFO is written to, a file replaced only when whole)"},
                {"--extract-all", "FOLDER", "write every component into FOLDER, named after its handheld name\n"
                                            "(all of them, or none when one cannot be written)"}},
    .exit_codes = {{"0", "the file is whole"},
                   {"1", "the file has problems (nothing is extracted then)"},
                   {"2", "a wrong command line, or a file that cannot be read or written"}},
};

// Every component into `folder`, all or nothing: a folder the run made is removed
// again when nothing could be extracted into it.
int extract_all(const Inspection& inspection, const fs::path& folder) {
  std::error_code error;
  const bool made = fs::create_directories(folder, error);
  try {
    kit::tools::OutputFiles files;
    for (const Component& component : inspection.components) files.add(folder / component.handheld_name, component.bytes);
    files.commit();
    return 0;
  } catch (const kit::tools::OutputError& e) {
    if (made) fs::remove(folder, error);  // only if it stayed empty
    std::cerr << "mdsinfo: " << e.what() << "; nothing else was extracted\n";
    return 2;
  }
}

int run(int argc, char** argv) {
  const kit::tools::CommandLine line = kit::tools::parse_command_line(help, argc, argv);
  if (line.exit_now) return *line.exit_now;
  const std::string extract_name = line.value("--extract").value_or("");
  const std::string folder = line.value("--extract-all").value_or("");
  const std::size_t operands = line.has("--extract") ? 2 : 1;
  if (line.has("--extract") && line.has("--extract-all"))
    return kit::tools::usage_error(help, "--extract and --extract-all exclude each other");
  if (line.operands.size() != operands)
    return kit::tools::usage_error(help, operands == 2 ? "--extract needs FILE.MDS and OUT" : "one FILE.MDS is needed");
  const std::string mds_name = line.operands[0];
  const std::string out_name = operands == 2 ? line.operands[1] : "";
  std::string text;
  try {
    text = platform::read_mds_text(mds_name);
  } catch (const platform::InputError& e) {
    std::cerr << "mdsinfo: " << e.what() << "\n";
    return 2;
  }
  const Inspection inspection = orvel::mdsinfo::inspect(
      mds_name, text, [&mds_name](std::string_view name) { return platform::read_further_mds_file(mds_name, name); });
  const bool extracting = !extract_name.empty() || !folder.empty();
  if (!extracting && inspection.recognised) std::cout << orvel::mdsinfo::describe(inspection);
  for (const auto& problem : inspection.problems)
    std::cerr << problem.file << ":" << problem.line << ": " << problem.message << "\n";
  if (!inspection.whole()) return 1;

  if (!extract_name.empty()) {
    const Component* component = orvel::mdsinfo::find_component(inspection, extract_name);
    if (!component) {
      std::cerr << "mdsinfo: " << mds_name << " holds no component " << extract_name << "\n";
      return 2;
    }
    try {
      kit::tools::write_output_file(out_name, component->bytes);
    } catch (const kit::tools::OutputError& e) {
      std::cerr << "mdsinfo: " << e.what() << "\n";
      return 2;
    }
    return 0;
  }
  return folder.empty() ? 0 : extract_all(inspection, folder);
}

}  // namespace

int main(int argc, char** argv) { return platform::finish_standard_output("mdsinfo", run(argc, argv), 2); }
