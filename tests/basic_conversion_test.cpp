// A BASIC component inside orvel @JOB: compiled, carried in the MDS file under its
// handheld name, its map left as NAME.BMP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/basic/compile_test_support.h"
#include "formats/mds_record.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

using kit_test_support::program_path;
using orvel::basic::test_support::build;
using orvel::basic::test_support::read_file;
using orvel::basic::test_support::write_file;
namespace fs = std::filesystem;

std::string text_of(const std::string& name) {
  auto bytes = read_file(name);
  return std::string(bytes.begin(), bytes.end());
}

// The contents bytes of each component, in directory order.
std::vector<std::vector<std::uint8_t>> contents_by_component(const std::string& mds) {
  std::vector<std::vector<std::uint8_t>> contents;
  orvel::mds::DecodedFile file = orvel::mds::decode_file(mds);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(file.ok);
  for (const auto& record : file.records) {
    // A directory record opens a new component and data records append to the latest one, counting
    // only their first `length` bytes. Data ahead of the first directory record is skipped, as
    // back() needs a non-empty vector.
    if (record.type == orvel::mds::kDirectoryRecord)
      contents.emplace_back();
    else if (record.type == orvel::mds::kDataRecord && !contents.empty())
      contents.back().insert(contents.back().end(), record.data.begin(), record.data.begin() + record.length);
  }
  return contents;
}

TEST(BasicComponent, ConvertsInsideAnUnattendedRun) {
  const char* listing =
      "10 key:39 var:A ( int:10 )\n"
      "20 key:3C str:\"HELLO\" , var:A ( int:1 )\n"
      "30 key:44 data:\"1,2,3\" dataref:30\n"
      "variables\nA 00\n";
  // The bytes the compiler gives for this program under the handheld name SHOP.
  std::vector<std::uint8_t> expected;
  {
    // The inner scope removes this folder and restores the current directory before the real run
    // gets its own, so the checks below cannot pick up files left by the reference compilation.
    platform::ScratchFolder reference;
    write_file("SHOP.BAS", build(listing));
    ASSERT_EQ(orvel::basic::compile("SHOP.BAS", "SHOP"), orvel::basic::CompileResult::success);
    expected = read_file("SHOP.BHT");
  }
  platform::ScratchFolder folder;
  write_file("SHOP.BAS", build(listing));
  // The statement with key 3E is refused, which gives the run one failing component beside two
  // good ones.
  write_file("BAD.BAS", build("10 key:3E\n"));
  write_file("PRICES.DAT", std::vector<std::uint8_t>(100, 'p'));
  // The data file is listed ahead of the programs, so finding SHOP first in the output shows that
  // the order was changed.
  std::ofstream("JOB.CMD", std::ios::binary) << "RAM\r\nOUT\r\n*\r\nPRICES.DAT(PRCS)\tD\t0010\t0004\r\nSHOP."
                                                "BAS(SHOP)\tB\r\nBAD.BAS(BAD)\tB\r\n*\r\n";
  auto result = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path());
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("Syntax error: see .BMP file"), std::string::npos);

  // BASIC programs are converted before data files.
  auto contents = contents_by_component(text_of("OUT.MDS"));
  // Three components are listed but BAD contributes nothing. ASSERT stops here on a wrong count,
  // since the lines below index both entries.
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0], expected);
  EXPECT_EQ(std::string(contents[0].begin() + 12, contents[0].begin() + 16), "SHOP");
  EXPECT_EQ(contents[1], std::vector<std::uint8_t>(100, 'p'));

  for (const char* gone : {"SHOP.BHT", "SHOP.%%B", "BAD.BHT", "BAD.%%B"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  // 45 is the length of the expected text: 20 for the title line, 4 for two line ends, 19 for the
  // message and 2 for its line end. The rest of the map is not compared.
  EXPECT_EQ(text_of("SHOP.BMP").substr(0, 45), "BASIC file: SHOP.BAS\r\n\r\nNo errors detected.\r\n");
  EXPECT_EQ(text_of("BAD.BMP"),
            "BASIC file: BAD.BAS\r\n\r\nThe following errors were detected:\r\n\r\n"
            "    Line 10: illegal statement\r\n\r\nTotal number of errors: 1\r\n");
}

// Each failing compilation shows the converter's message for its result code in
// the component's row; its files are gone, only a program with errors keeps a map.
TEST(BasicComponent, FailuresShowTheirMessages) {
  platform::ScratchFolder folder;
  auto good = build("10 key:30\n");
  auto bad_sum = good;
  // Raising this single byte is enough to have the file refused; CUT.BAS and MAP.BAS are made from
  // the untouched `good`.
  bad_sum[18]++;
  write_file("SUM.BAS", bad_sum);                                                     // 5
  write_file("CUT.BAS", std::vector<std::uint8_t>(good.begin(), good.begin() + 22));  // 6
  write_file("SYN.BAS", build("10 key:3E\n"));                                        // 9
  write_file("MAP.BAS", good);                                                        // 4
  // A directory holding this name keeps a file from being created under it, so a valid program
  // still fails.
  fs::create_directory("MAP.%%B");
  std::ofstream("JOB.CMD", std::ios::binary) << "RAM\r\nOUT\r\n*\r\nSUM.BAS(SUM)\tB\r\nCUT.BAS(CUT)"
                                                "\tB\r\nSYN.BAS(SYN)\tB\r\nMAP.BAS(MAP)\tB\r\n*\r\n";
  auto result = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path());
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // The messages are searched for in the whole output, so this does not tie a message to its row.
  for (const char* message : {"Error: illegal .BAS format", "Error: program file is length 0",
                              "Syntax error: see .BMP file", "Error: create failed"})
    EXPECT_NE(result.out.find(message), std::string::npos) << message;
  EXPECT_NE(result.out.find("4 component files failed to convert."), std::string::npos) << result.out;
  // SYN.BMP is left out because it must survive, and MAP.%%B because the test itself made it.
  for (const char* gone : {"SUM.BMP", "CUT.BMP", "MAP.BMP", "SUM.BHT", "CUT.BHT", "SYN.BHT", "MAP.BHT"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(fs::exists("SYN.BMP"));
}

}  // namespace
