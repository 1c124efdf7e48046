// mdsinfo on the MDS files orvel writes: whole ones are reported so and give back
// their components; each kind of damage is one line on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "formats/mds_layout.h"
#include "formats/mds_record.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::program_path;
using kit_test_support::run_program;
using screen_test::development_exe;
using screen_test::file_names;
using screen_test::read_file;
using screen_test::write_file;

// A repeatable pattern, the same on every run. Seed 1 starts 0, 4, 7, 11; seed 2 starts 0, 4, 8,
// so inputs with different seeds soon differ. The cast keeps the low eight bits, and the pattern
// repeats after 2048 bytes.
std::string bytes(std::size_t count, unsigned seed) {
  std::string out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>((i * 31 + seed) >> 3);
  return out;
}

// Component files and what each must come back as: an EXE file's image (from byte
// 512 on), any other file whole.
struct Inputs {
  // The sizes are chosen against the reports below: 5000 bytes are 1388h, or 313 paragraphs of 16
  // bytes once rounded up (0139h), and 70000 bytes need more than 16 bits (011170h).
  std::string program = bytes(5000, 1), handler = bytes(333, 2), data = bytes(2001, 3), big = bytes(70000, 4),
              middle = bytes(40000, 5);
  // The names are relative, so each test that builds an Inputs declares its ScratchFolder first.
  // The strings stay in the object, to be compared with what mdsinfo extracts.
  Inputs() {
    write_file("PROG.EXE", development_exe(program));
    write_file("HAND.EXE", development_exe(handler));
    write_file("PRICES.DAT", data);
    write_file("BIG.DAT", big);
    write_file("MID.DAT", middle);
  }
};

// Overwrites JOB.CMD on each call. A failing ASSERT leaves only this helper; the calling test goes
// on.
void convert(const std::string& command_file) {
  write_file("JOB.CMD", command_file);
  auto run = run_program(program_path("orvel"), {"@JOB"}, fs::current_path());
  ASSERT_EQ(run.exit_code, 0) << run.out;
}

TEST(Mdsinfo, FilesOrvelWritesAreWholeAndGiveBackTheirComponents) {
  // Each case makes its Inputs anew inside the loop, so a component is named by a pointer to
  // member and looked up later with inputs.*input.
  struct Case {
    std::string what, command_file, first_file;
    std::vector<std::string> report_lines;  // lines the report must hold
    std::vector<std::pair<std::string, std::string Inputs::*>> components;
  };
  // The figures can be checked by hand. RAM: 0139h + 0015h + 0080h = 01CEh paragraphs, where 0080h
  // is the size asked for in the command file and not the 007Eh that 2001 bytes need. ROM of one
  // file: PROG starts at 3820h and takes 0139h, so PRICES.DAT starts at 3959h, although the
  // command file lists it first.
  const Case cases[] = {
      {"RAM",
       "RAM\r\nORDERS\r\n*\r\nPROG.EXE\tA\r\nHAND.EXE(HNSP)\tH\r\nPRICES.DAT(PRIC)\tD\t0080\t0010\r\n*\r\n",
       "ORDERS.MDS",
       {"RAM MDS file", "PROG.EXE               PROG        A        001388h    0139h",
        "HAND.EXE               HNSP        H        00014Dh    0015h",
        "PRICES.DAT             PRIC        D        0007D1h    0080h         0010h",
        "Space required in handheld: 01CEh paragraphs."},
       {{"PROG", &Inputs::program}, {"HNSP", &Inputs::handler}, {"PRIC", &Inputs::data}}},
      {"ROM of one file",
       "ROM 32 4\r\nSTOCK\r\n*\r\nPRICES.DAT\tD\r\nPROG.EXE\tA\r\n*\r\n",
       "STOCK.MDS",
       {"ROM MDS file", "Directory 4 (32 KB)", "PRICES.DAT             PRIC        D        0007D1h    007Eh         3959h",
        "PROG.EXE               PROG        A        001388h    0139h         3820h"},
       {{"PROG", &Inputs::program}, {"PRIC", &Inputs::data}}},
      {"ROM of three files",
       "ROM 96 2\r\nR1\r\nR2\r\nR3\r\n*\r\nHAND.EXE(HNBC)\tH\r\nBIG.DAT\tD\r\n*\r\n",
       "R1.MDS",
       {"MDS files: R1.MDS", "ROM MDS file", "Directory 2 (96 KB)",
        "BIG.DAT                BIG         D        011170h    1117h         2855h"},
       {{"HNBC", &Inputs::handler}, {"BIG", &Inputs::big}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScratchFolder folder;
    Inputs inputs;
    convert(c.command_file);
    auto report = run_program(program_path("mdsinfo"), {c.first_file}, folder.path());
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_EQ(report.err, "");
    // The added line end makes the match reach the end of the report line, so extra text after the
    // last column fails too.
    for (const std::string& line : c.report_lines) EXPECT_NE(report.out.find(line + "\n"), std::string::npos) << line << "\n" << report.out;

    auto all = run_program(program_path("mdsinfo"), {"--extract-all", "parts", c.first_file}, folder.path());
    EXPECT_EQ(all.exit_code, 0) << all.err;
    std::vector<std::string> expected_names;
    for (const auto& [name, input] : c.components) {
      EXPECT_EQ(read_file(fs::path("parts") / name), inputs.*input) << name;
      expected_names.push_back(name);
    }
    // The components stand in the order of the case, with the one for --extract first, while the
    // folder listing is compared in sorted order: PROG, HNSP, PRIC becomes HNSP, PRIC, PROG.
    // Equality also catches a file too many.
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(screen_test::file_names("parts"), expected_names);

    const auto& [name, input] = c.components.front();
    auto one = run_program(program_path("mdsinfo"), {"--extract", name, c.first_file, "ONE.BIN"}, folder.path());
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(read_file("ONE.BIN"), inputs.*input);
  }
}

// The record lines of an MDS file, to damage one of them.
struct MdsLines {
  std::vector<std::string> lines;  // without their CR LF
  std::string tail;                // what follows the last CR LF (the 1Ah)

  explicit MdsLines(const std::string& text) {
    std::size_t at = 0;
    // "a\r\nb\r\n" followed by 1Ah gives the lines "a" and "b" and a tail of one byte. Text after
    // the last CR LF is never counted as a line, so it gets no CR LF when joined.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    tail = text.substr(at);
  }
  std::string text() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out + tail;
  }
  // Re-encodes line `index` (0 for the first) after `change` has worked on its data
  // bytes, with its checksum made right again.
  void edit(std::size_t index, const std::function<void(std::uint8_t*)>& change) {
    // The lines are kept bare, so the CR LF is put back for the decoder.
    std::string line = lines[index] + "\r\n";
    orvel::mds::RecordDecoder decoder(line);
    orvel::mds::Record record;
    ASSERT_EQ(decoder.next(record), orvel::mds::DecodeStatus::record);
    change(record.data.data());
    char buffer[600];
    // Encoding afresh makes the record's checksum fit the changed data, so mdsinfo gets past it
    // and has to find the damage in the contents.
    char* end = orvel::mds::encode_record(buffer, record.type, record.address, record.data.data(), record.length);
    // The trailer names are not part of the data bytes; without this loop an edited record would
    // lose them.
    for (const std::string& name : record.trailer_names) end = orvel::mds::append_trailer_name(end, name);
    lines[index] = std::string(buffer, end);
  }
  // The ROM header's check word made right for the directory as it now stands.
  void fix_rom_check_word(std::size_t slots) {
    // Call this after the last change to the directory, since the sum is taken from the entries as
    // they stand. The edits in the loop change nothing and serve only to read the data.
    std::uint16_t sum = 0;
    for (std::size_t i = 1; i <= slots; ++i) edit(i, [&sum](std::uint8_t* d) { sum += orvel::mds::sum_words(d, 16); });
    edit(0, [sum](std::uint8_t* d) {
      // Stores the negated sum, so that header and directory together add up to zero in 16 bits: a
      // sum of 1234h gives EDCCh. The header is summed over 14 bytes only, which leaves out the
      // old check word itself.
      orvel::mds::put_word(d + 14, static_cast<std::uint16_t>(-(orvel::mds::sum_words(d, 14) + sum)));
    });
  }
};

TEST(Mdsinfo, EachDamageIsOneLine) {
  // The directory entries follow the header record, so they are the lines with index 1 to 31 in
  // MdsLines.
  constexpr std::size_t slots = 31;
  // Makes a change for edit() that overwrites the word at byte 7 of a directory entry.
  auto start_paragraph = [](std::uint16_t value) {
    return [value](std::uint8_t* d) { orvel::mds::put_word(d + 7, value); };
  };
  struct Case {
    std::string what;
    bool rom;
    std::function<void(MdsLines&)> damage;
    std::string line;  // what standard error must begin with
  };
  const Case cases[] = {
      {"a checksum", false, [](MdsLines& m) { m.lines[2].back() ^= 1; }, "OUT.MDS:3: checksum "},
      {"a cut-off file", false, [](MdsLines& m) { m.tail = m.lines[4].substr(0, 20); m.lines.resize(4); },
       "OUT.MDS:5: the file ends inside a record"},
      {"a missing end record", false, [](MdsLines& m) { m.lines.pop_back(); m.tail.clear(); },
       "OUT.MDS:" + std::to_string(1 + 313 + 1 + 21 + 1) + ": the file ends without an end record"},
      {"a directory entry pointing past the image", true,
       [&](MdsLines& m) { m.edit(1, start_paragraph(0x3200)); m.fix_rom_check_word(slots); },
       "OUT.MDS:2: PROG: its contents (3200h, 0139h paragraphs) lie outside the image"},
      {"a wrong check word of an entry", true,
       [&](MdsLines& m) { m.edit(1, [](std::uint8_t* d) { d[14] ^= 0x40; }); m.fix_rom_check_word(slots); },
       "OUT.MDS:2: PROG: the check word does not match its contents"},
      {"a wrong check word of the header", true,
       [](MdsLines& m) { m.edit(0, [](std::uint8_t* d) { d[15] ^= 0x01; }); },
       "OUT.MDS:1: the ROM header's check word does not match"},
      {"a missing second ROM file", true, [](MdsLines&) { fs::remove("OUT2.MDS"); },
       "OUT.MDS:1: file 2 of the ROM, OUT2.MDS, cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScratchFolder folder;
    Inputs inputs;
    // As in the ROM cases above, there is one file name for each 32 KB, so 64 KB gives OUT.MDS and
    // OUT2.MDS, and the last case can remove the second.
    convert(c.rom ? "ROM 64 1\r\nOUT\r\nOUT2\r\n*\r\nPROG.EXE\tA\r\nMID.DAT\tD\r\n*\r\n"
                  : "RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\nHAND.EXE(HNSP)\tH\r\n*\r\n");
    // Shows that the file is whole before it is damaged, so the failure that follows comes from
    // the damage alone.
    auto whole = run_program(program_path("mdsinfo"), {"OUT.MDS"}, folder.path());
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    MdsLines mds(read_file("OUT.MDS"));
    // Runs before OUT.MDS is written back; the case that removes OUT2.MDS works on the folder and
    // leaves the lines as they were.
    c.damage(mds);
    write_file("OUT.MDS", mds.text());
    auto result = run_program(program_path("mdsinfo"), {"OUT.MDS"}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with(c.line)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Nothing is extracted from a file that is not whole.
    auto extract = run_program(program_path("mdsinfo"), {"--extract-all", "parts", "OUT.MDS"}, folder.path());
    EXPECT_EQ(extract.exit_code, 1);
    EXPECT_FALSE(fs::exists("parts"));
  }
}

TEST(Mdsinfo, TextThatIsNoMdsFileIsNamedSoAndGetsNoReport) {
  platform::ScratchFolder folder;
  Inputs inputs;
  convert("RAM\r\nOUT\r\n*\r\nPROG.EXE\tA\r\n*\r\n");
  const std::string good = read_file("OUT.MDS");
  std::string unix_lines = good, one_unix_line = good;
  // Erases just the CR of each pair, so the LF stays and the search ends when no pair is left.
  for (std::size_t at; (at = unix_lines.find("\r\n")) != std::string::npos;) unix_lines.erase(at, 1);
  std::size_t third = 0;
  // Ends just past the third CR LF, so third - 2 is that line's CR. With three lines of 10
  // characters, third becomes 36 and the byte at 34 goes.
  for (int line = 0; line < 3; ++line) third = one_unix_line.find("\r\n", third) + 2;
  one_unix_line.erase(third - 2, 1);  // line 3 ends with LF alone
  // The last field tells the cases apart: a single bad line end is an error in a file that still
  // gets its report, while the others must leave standard output empty.
  const struct {
    const char* what;
    std::string text;
    const char* error;  // standard error, the one line
    bool report;
  } cases[] = {
      {"LF line ends", unix_lines, "X.MDS:1: lines end with LF alone; MDS records end with CR LF\n", false},
      {"one LF line end", one_unix_line, "X.MDS:3: lines end with LF alone; MDS records end with CR LF\n", true},
      {"Markdown", "# Notes\n\nSee: the price list.\n", "X.MDS:1: not an MDS file: no record starts with a colon\n",
       false},
      {"empty", "", "X.MDS:1: the file is empty\n", false},
  };
  for (const auto& c : cases) {
    write_file("X.MDS", c.text);
    const auto result = run_program(program_path("mdsinfo"), {"X.MDS"}, folder.path());
    EXPECT_EQ(result.exit_code, 1) << c.what;
    EXPECT_EQ(result.err, c.error) << c.what;
    EXPECT_EQ(result.out.find("RAM MDS file") != std::string::npos, c.report) << c.what << "\n" << result.out;
    if (!c.report) {
      EXPECT_EQ(result.out, "") << c.what;
    }
  }
}

TEST(Mdsinfo, CommandLineAndUnreadableFilesGiveExitCode2) {
  platform::ScratchFolder folder;
  // Covers no arguments, --extract without an output name, two MDS files and a file that does not
  // exist. The first list spells out its type so that the others can be plain braces.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--extract", "X", "A.MDS"}, {"A.MDS", "B.MDS"}, {"NONE.MDS"}}) {
    auto result = run_program(program_path("mdsinfo"), arguments, folder.path());
    // 2 keeps these apart from a file that was read and found damaged, which gives 1.
    EXPECT_EQ(result.exit_code, 2) << (arguments.empty() ? "" : arguments.back());
    EXPECT_NE(result.err, "");
  }
}

// OUT is written as the name means it: a new or regular file replaced only when the
// bytes are whole (its permissions kept), a link's target written and the link kept,
// a FIFO or a device written to and left what it is, "-" standard output, a folder
// refused. On a full disk (a file size limit here) nothing changes and nothing is
// left: not the old file, not a temporary, not a folder --extract-all made.
TEST(Mdsinfo, ExtractWritesWhatTheOutputNameStandsFor) {
  // All cases share this folder and its SHOP.MDS, so each one has to clear away what earlier cases
  // made.
  platform::ScratchFolder folder;
  const std::string contents = "the price list, in bytes";
  write_file("PRICES.DAT", contents);
  convert("RAM\r\nSHOP\r\n*\r\nPRICES.DAT(PRIC)\tD\t0080\t0010\r\n*\r\n");
  const auto mode_of = [](const char* name) {
    // lstat looks at a link itself, where stat would follow it and hide that it had been replaced.
    // The zeroed status makes a missing file report mode 0, which fails each type check below.
    struct stat status {};
    ::lstat(name, &status);
    return status.st_mode;
  };
  // Declared outside the cases because the FIFO's setup starts the thread and its check joins it,
  // and both work on this string.
  std::string from_fifo;
  std::thread fifo_reader;
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::function<bool()> setup;  // false: this machine cannot make the special file
    kit_test_support::Launch launch;
    int exit_code;
    std::string message;        // on standard error
    std::function<void(const kit_test_support::ProgramResult&)> check;
  };
  const auto extract = [](const char* out) { return std::vector<std::string>{"--extract", "PRIC", "SHOP.MDS", out}; };
  const auto nothing = [] { return true; };
  // Sets 0640 with chmod, which the umask does not affect, so the check can ask for exactly these
  // bits after the file has been replaced.
  const auto old_file = [] {
    write_file("OLD.DAT", "old");
    return ::chmod("OLD.DAT", 0640) == 0;
  };
  const Case cases[] = {
      {"a new name", extract("NEW.DAT"), nothing, {}, 0, "", [&](auto&) { EXPECT_EQ(read_file("NEW.DAT"), contents); }},
      {"a regular file", extract("OLD.DAT"), old_file, {}, 0, "",
       [&](auto&) {
         EXPECT_EQ(read_file("OLD.DAT"), contents);
         EXPECT_EQ(mode_of("OLD.DAT") & 0777, 0640u);
       }},
      {"a symbolic link", extract("LINK.DAT"),
       [] {
         write_file("TARGET.DAT", "old");
         return ::symlink("TARGET.DAT", "LINK.DAT") == 0;
       },
       {}, 0, "",
       [&](auto&) {
         EXPECT_EQ(read_file("TARGET.DAT"), contents);
         EXPECT_TRUE(S_ISLNK(mode_of("LINK.DAT")));
       }},
      {"a FIFO", extract("PIPE"),
       [&] {
         if (::mkfifo("PIPE", 0644) != 0) return false;
         // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread
         // of its own and must be started before mdsinfo runs.
         fifo_reader = std::thread([&] { from_fifo = read_file("PIPE"); });
         return true;
       },
       {}, 0, "",
       [&](auto&) {
         // Joining comes first: from_fifo is complete, and may be read from this thread, only once
         // the reader has ended.
         fifo_reader.join();
         EXPECT_EQ(from_fifo, contents);
         EXPECT_TRUE(S_ISFIFO(mode_of("PIPE")));
       }},
      {"a device", extract("NULLDEV"), [] { return ::mknod("NULLDEV", S_IFCHR | 0666, makedev(1, 3)) == 0; }, {}, 0, "",
       [&](auto&) { EXPECT_TRUE(S_ISCHR(mode_of("NULLDEV"))); }},
      {"standard output", extract("-"), nothing, {}, 0, "", [&](auto& r) { EXPECT_EQ(r.out, contents); }},
      {"a folder", extract("DIR"), [] { return fs::create_directory("DIR"); }, {}, 2, "mdsinfo: DIR is a folder, not a file\n",
       [&](auto&) { EXPECT_TRUE(fs::is_directory("DIR")); }},
      {"a full disk", extract("OLD.DAT"), old_file, kit_test_support::full_disk(4), 2,
       "mdsinfo: cannot write OLD.DAT: File too large\n", [&](auto&) { EXPECT_EQ(read_file("OLD.DAT"), "old"); }},
      {"a full disk, all components", {"--extract-all", "PARTS", "SHOP.MDS"}, nothing, kit_test_support::full_disk(4), 2,
       "mdsinfo: cannot write PARTS/PRIC: File too large; nothing else was extracted\n",
       [&](auto&) { EXPECT_FALSE(fs::exists("PARTS")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all takes a symbolic link away without touching its target and accepts names that do
    // not exist. Without this, making the link, FIFO or folder could fail on a leftover.
    for (const char* name : {"NEW.DAT", "OLD.DAT", "TARGET.DAT", "LINK.DAT", "PIPE", "NULLDEV", "DIR"}) fs::remove_all(name);
    // Making a device node usually needs privileges, so an ordinary user sees that case skipped
    // and not failed.
    if (!c.setup()) {
      std::cout << "skipped: " << c.what << " cannot be made here\n";
      continue;
    }
    const auto result = run_program(program_path("mdsinfo"), c.arguments, folder.path(), c.launch);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.message);
    c.check(result);
    // Looks for leftover temporaries after each case, the successful ones included.
    for (const std::string& name : file_names(folder.path()))
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
  }
}

}  // namespace
