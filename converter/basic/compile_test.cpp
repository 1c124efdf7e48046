// The compilation as a whole: result codes, the files it leaves, the map file's
// reports character for character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "converter/basic/compile_test_support.h"
#include "platform/host_dos.h"
#include "platform/scratch_folder.h"

namespace orvel::basic::test_support {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

TEST(Compile, SuccessWritesTheProgramAndTheLayoutReport) {
  Outcome out = compile_listing(
      "10 key:39 var:A ( int:10 ) , var:N$ int:12\n"
      "20 key:3C var:N$ , var:A ( int:1 ) , var:I\n"
      "30 key:44 data:\"1,2\" dataref:30\n"
      "variables\nN$ 04\nA 00\nI 00\n",
      "AB");
  ASSERT_EQ(out.code, CompileResult::success) << out.map;
  EXPECT_EQ(out.map,
            "BASIC file: PROG.BAS\r\n"
            "\r\n"
            "No errors detected.\r\n"
            "                              Size     Offset\r\n"
            "                             (bytes)   Address\r\n"
            "Program ..................... 0056h     0000\r\n"
            "Executable Code ............. 0037h     0010\r\n"
            "Variable Descriptor Table ... 000Fh     0047\r\n"
            "Variable Space Required .... 00067h\r\n"
            "\r\n"
            "\r\n"
            "  Array           Starting\r\n"
            "Elements  Length  Address            Variable Name\r\n"
            "------------------------------------------------------------\r\n"
            "     10      8    0000:C    A\r\n"
            "             8    0005:F    I\r\n"
            "            12    0000:0    N$\r\n");
  // The header takes 10h bytes and the code 37h, its closing 0 included, so the descriptor table
  // starts at 47h; three descriptors of 5 bytes bring the end to 56h.
  ASSERT_EQ(out.program.size(), 0x56u);
  EXPECT_EQ(out.word(0), out.program.size());
  EXPECT_EQ(hex_of(out.program.data(), 16), "56 00 42 50 07 00 47 00 3E 00 01 00 41 42 00 00");
  EXPECT_EQ(out.program[0x46], 0);  // the code ends with a 0
  // The table keeps the order of the listing's variables section (N$, A, I), unlike the report.
  // The last descriptor, 00 08 05 00 0F, holds length 8, paragraph 0005 and offset F, which the
  // report prints as 0005:F.
  EXPECT_EQ(hex_of(&out.program[0x47], 15), "04 0C 00 00 00 08 08 00 00 0C 00 08 05 00 0F");
}

TEST(Compile, ErrorsAreListedWithTheirTotal) {
  Outcome out = compile_listing("10 key:3E\n20 key:30 fn:24 : key:4D\n");
  EXPECT_EQ(out.code, CompileResult::program_errors);
  // Errors found in pass 1 end the sequence before PROG.BHT is created, and after errors in pass 2
  // finish() removes it.
  EXPECT_FALSE(out.has_program);
  EXPECT_EQ(out.map,
            "BASIC file: PROG.BAS\r\n"
            "\r\n"
            "The following errors were detected:\r\n"
            "\r\n"
            "    Line 10: illegal statement\r\n"
            "    Line 20: illegal function\r\n"
            "    Line 20: illegal statement\r\n"
            "\r\n"
            "Total number of errors: 3\r\n");
}

TEST(Compile, ProgramOfRemarksOnly) {
  // Neither listing yields any code, the INTEGER declaration included. The output offset is then
  // still 0 after pass 1, and the closing 0 makes the code size 1, which sequence() takes as a
  // program without statements. It writes that message itself, so the usual heading of the error
  // list is absent.
  for (const char* listing : {"10 key:47 text:\"X\"\n20 key:3A var:A\n", ""}) {
    Outcome out = compile_listing(std::string(listing) + "variables\nA 00\n");
    EXPECT_EQ(out.code, CompileResult::program_errors);
    EXPECT_FALSE(out.has_program);
    EXPECT_EQ(out.map,
              "BASIC file: PROG.BAS\r\n\r\n"
              "Error: BASIC program contains only REM statements\r\n"
              "\r\n"
              "Total number of errors: 1\r\n");
  }
}

TEST(Compile, ProgramWithoutVariables) {
  Outcome out = compile_listing("10 key:30\n");
  ASSERT_EQ(out.code, CompileResult::success);
  // The code is one line of 5 bytes and the closing 0, so the empty table stands at 10h + 6 = 16h,
  // which is also the end of the file.
  EXPECT_THAT(out.map_lines(), ::testing::Contains("Variable Descriptor Table ... 0000h     0016"));
  EXPECT_THAT(out.map_lines(), ::testing::Contains("Variable Space Required .... 00000h"));
  EXPECT_EQ(out.word(4), 0);
  EXPECT_EQ(out.program.size(), 0x16u);
}

// A type byte of 0 starts a variable while more than one byte of the table's
// budget (header word 0 - word 1) is left; otherwise it ends the table.
TEST(Compile, VariableTableEndsByItsBudget) {
  const char* variables = "variables\nA 00\nB 00\n";  // 6 bytes each
  // With a budget of 7, A uses 6 bytes and the 1 left over is too little to start B, so one
  // variable remains. A budget of 1 does not even admit A.
  for (auto [budget, count] : {std::pair{"", 2}, std::pair{"budget 1\n", 0}, std::pair{"budget 7\n", 1}}) {
    SCOPED_TRACE(budget);
    Outcome out = compile_listing(std::string("10 key:30\n") + budget + variables);
    ASSERT_EQ(out.code, CompileResult::success) << out.map;
    // The table runs from the offset in header word 6 to the end of the file, so the difference is
    // 5 bytes for each variable.
    EXPECT_EQ(out.program.size() - out.word(6), 5u * count);
  }
}

TEST(Compile, ProgramNameIsTheHandheldNameCutToFour) {
  EXPECT_EQ(hex_of(&compile_listing("10 key:30\n", "LONGER").program[12], 4), "4C 4F 4E 47");
  // A shorter name leaves the rest of the four bytes at 0. The temporary outcome lives until the
  // whole statement ends, so the pointer into its program holds while hex_of() reads.
  EXPECT_EQ(hex_of(&compile_listing("10 key:30\n", "X").program[12], 4), "58 00 00 00");
}

TEST(Compile, LowerCaseNameGivesCapitalisedFiles) {
  platform::ScratchFolder folder;
  write_file("prog.bas", build("10 key:30\n"));
  // A map from an earlier run: open_files() removes it and creates a new one, so nothing of the
  // old text may remain.
  write_file("PROG.%%B", {'o', 'l', 'd'});
  EXPECT_EQ(compile("prog.bas", "P"), CompileResult::success);
  EXPECT_TRUE(fs::exists(folder.path() / "PROG.BHT"));
  auto map = read_file("PROG.%%B");
  // The title line is 20 characters, and two CR LF pairs make it 24. It shows the capitalised
  // name, not the one passed in.
  EXPECT_EQ(std::string(map.begin(), map.begin() + 24), "BASIC file: PROG.BAS\r\n\r\n");
}

TEST(Compile, FileFailuresLeaveNoOutputs) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* directory;  // a folder in the way of an output
    CompileResult code;
  };
  auto good = build("10 key:30 var:A\nvariables\nA 00\n");
  auto bad_sum = good;
  bad_sum[18]++;
  const Case cases[] = {
      {"not a BAS name", "PROG.TXT", good, nullptr, CompileResult::create_failed},
      {"no such file", "OTHER.BAS", good, nullptr, CompileResult::create_failed},
      {"name over 20 characters", "ABCDEFGHIJKLMNOP.BAS1", good, nullptr, CompileResult::create_failed},
      {"checksum off by one", "PROG.BAS", bad_sum, nullptr, CompileResult::bad_checksum},
      {"map cannot be created", "PROG.BAS", good, "PROG.%%B", CompileResult::map_create_failed},
      {"program file cannot be created", "PROG.BAS", good, "PROG.BHT", CompileResult::create_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScratchFolder folder;
    // PROG.TXT is really there, so its ending is what gets it refused. The other cases find only
    // PROG.BAS, which leaves OTHER.BAS missing.
    write_file(std::string(c.name) == "PROG.TXT" ? "PROG.TXT" : "PROG.BAS", c.bytes);
    // A folder of the same name makes the creation of that output fail. When PROG.BHT is blocked,
    // the map already exists, and finish() has to delete it.
    if (c.directory) fs::create_directory(folder.path() / c.directory);
    EXPECT_EQ(compile(c.name, "PROG"), c.code);
    for (const char* output : {"PROG.%%B", "PROG.BHT"}) {
      // The folder itself must survive: finish() removes only outputs that the compilation
      // created.
      bool in_the_way = c.directory && std::string(c.directory) == output;
      EXPECT_EQ(fs::exists(folder.path() / output), in_the_way) << output;
    }
  }
}

// Only what the file holds is read: a file that ends before its end markers fails
// wherever it is cut, also inside the last 128-byte block.
TEST(Compile, FileEndingEarlyGivesReadFailed) {
  std::string listing;
  for (int line = 1; line <= 30; ++line) listing += std::to_string(line) + " key:3C str:\"ABCDEFGH\"\n";
  auto whole = build(listing + "variables\nA 00\nB 00\n");
  ASSERT_GT(whole.size(), 300u);
  // The uncut file has to compile first, so that the failures below can come only from the cut.
  EXPECT_EQ(compile_bytes(whole).code, CompileResult::success);
  // 127, 128 and 129 lie on both sides of the first block's end, and the last cut drops a single
  // byte.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{10}, std::size_t{21}, std::size_t{25}, std::size_t{127}, std::size_t{128},
        std::size_t{129}, std::size_t{200}, whole.size() - 8, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    Outcome out =
        compile_bytes(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_EQ(out.code, CompileResult::read_failed);
    EXPECT_FALSE(out.has_map);
    EXPECT_FALSE(out.has_program);
  }
}

TEST(Compile, WorkAreaLimit) {
  // Each line takes an 8-byte line record: 3825 lines fill the 30,600 bytes.
  std::string fits, over;
  for (int line = 1; line <= 3825; ++line) fits += std::to_string(line) + " key:30\n";
  over = fits + "3826 key:30\n3827 key:3E\n";
  EXPECT_EQ(compile_listing(fits).code, CompileResult::success);
  Outcome out = compile_listing(over);
  EXPECT_EQ(out.code, CompileResult::program_errors);
  EXPECT_THAT(out.map_lines(), ElementsAre("The following errors were detected:", "",
                                           "    Line 3826: program too large to be converted by ORVEL", "",
                                           "Total number of errors: 1"));
}

TEST(Compile, CompiledProgramOver64KilobytesIsTooLarge) {
  std::string listing, text(240, 'X');
  // 280 strings of 240 characters are 67,200 bytes, more than the 65,535 that a 16-bit size can
  // hold, while 280 line records fit the work area easily. The sum is checked after pass 1, when
  // no line is current, so the message carries no line number.
  for (int line = 1; line <= 280; ++line) listing += std::to_string(line) + " key:3C str:\"" + text + "\"\n";
  Outcome out = compile_listing(listing);
  EXPECT_EQ(out.code, CompileResult::program_errors);
  EXPECT_THAT(out.map_lines(),
              ElementsAre("The following errors were detected:", "",
                          "    program too large to be converted by ORVEL", "", "Total number of errors: 1"));
}

// DOS services whose writes to one file fail, as on a full disk.
class FailingWrites : public platform::HostDos {
 public:
  explicit FailingWrites(std::string extension) : extension_(std::move(extension)) {}
  std::optional<platform::Handle> create(std::string_view name) override {
    auto handle = HostDos::create(name);
    // The comparison is case-sensitive, which works because compile() capitalises the names it
    // derives.
    if (handle && name.ends_with(extension_)) failing_ = *handle;
    return handle;
  }
  bool write(platform::Handle handle, const void* data, std::size_t count) override {
    if (failing_ && handle == *failing_) return false;
    return HostDos::write(handle, data, count);
  }
  using Dos::write;

 private:
  std::string extension_;
  std::optional<platform::Handle> failing_;
};

TEST(Compile, WriteFailures) {
  // The 22-byte program never fills a block, so its write fails in close(). The map passes 128
  // bytes only in the layout report, when PROG.BHT is already complete, and finish() must still
  // delete both files.
  for (auto [extension, code] : {std::pair{".BHT", CompileResult::code_write_failed},
                                 std::pair{".%%B", CompileResult::map_write_failed}}) {
    SCOPED_TRACE(extension);
    platform::ScratchFolder folder;
    write_file("PROG.BAS", build("10 key:30\n"));
    FailingWrites dos(extension);
    platform::ScopedDos in_use(dos);
    EXPECT_EQ(compile("PROG.BAS", "P"), code);
    EXPECT_FALSE(fs::exists(folder.path() / "PROG.%%B"));
    EXPECT_FALSE(fs::exists(folder.path() / "PROG.BHT"));
  }
}

}  // namespace
}  // namespace orvel::basic::test_support
