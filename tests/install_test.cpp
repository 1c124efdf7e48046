// The kit as a user installs it: cmake --install into a prefix of its own, then
// the shipped example converted and downloaded with the installed programs alone,
// in a folder outside the source tree. The example's inputs are made the way a
// user makes them: its programs assembled with the installed includes, its BASIC
// listings tokenized by the installed bastok, the kit's images taken from the
// installed data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scratch_folder.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;
using kit_test_support::run_program;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The MDS name a command file's conversion writes first, and whether it is a RAM file.
struct Job {
  std::string mds;
  bool ram = false;
};
Job job_of(const fs::path& command_file) {
  std::ifstream in(command_file);
  std::string kind, name;
  std::getline(in, kind);
  std::getline(in, name);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  if (fs::path(name).extension().empty()) name += ".MDS";
  return {name, kind.starts_with("RAM")};
}

TEST(Install, TheInstalledKitConvertsAndDownloadsTheShippedExample) {
  const fs::path build = std::getenv("KIT_BUILD_DIR"), source = std::getenv("KIT_SOURCE_DIR");
  platform::ScratchFolder folder;
  const fs::path prefix = folder.path() / "prefix", work = folder.path() / "work";
  auto install = run_program(KIT_CMAKE_COMMAND, {"--install", build.string(), "--prefix", prefix.string(), "--strip"},
                             folder.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  const fs::path bin = prefix / "bin", data = prefix / "share" / "orvel-kit";
  for (const char* program : {"orvel", "bastok", "hhsim", "dosrun", "mdsinfo"})
    EXPECT_TRUE(fs::exists(bin / program)) << program;
  // Each image with the symbol file gdb loads it by.
  for (const char* image : {"VESPRA", "SERSETUP", "BARSETUP", "PROSETUP", "HNSP", "HNBC", "HNWN"}) {
    for (const char* extension : {".EXE", ".sym"})
      EXPECT_TRUE(fs::exists(data / (std::string(image) + extension))) << image << extension;
  }
  for (const char* file : {"handheld.inc", "mz_header.inc", "nasm_symbols.cmake"})
    EXPECT_TRUE(fs::exists(data / file)) << file;
  const fs::path doc = prefix / "share" / "doc" / "orvel-kit";
  for (const char* file : {"README.md", "copyright", "examples/ticket.asm", "examples/shop.session",
                           "examples/EXAMPLE.CMD", "examples/STOCK.CMD", "examples/PRICES.DAT", "examples/shop.lst"})
    EXPECT_TRUE(fs::exists(doc / file)) << file;
  // A man page for every program, each naming its program and its exit codes.
  for (const char* program : {"orvel", "bastok", "hhsim", "dosrun", "mdsinfo"}) {
    const std::string page = contents(prefix / "share" / "man" / "man1" / (std::string(program) + ".1"));
    const bool titled = page.find(".TH " + upper(program) + " 1") != std::string::npos ||
                        page.find(".TH " + upper(program) + " \"1\"") != std::string::npos;
    EXPECT_TRUE(titled) << program << "\n" << page.substr(0, 300);
    EXPECT_NE(upper(page).find("EXIT STATUS"), std::string::npos) << program;
  }
  // Nothing installed points back into the build folder (a run path, a script).
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(contents(entry.path()).find(build.string()), std::string::npos) << entry.path();
  }

  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(source / "examples" / "job")) {
    const fs::path& path = entry.path();
    const std::string base = upper(path.stem().string());
    if (path.extension() == ".asm") {
      // Assembled as the README says, with the map its symbol file is made from.
      auto assembled = run_program(KIT_NASM, {"-f", "bin", "-I", data.string() + "/", "--before",
                                              "[map symbols " + base + ".map]", path.string(), "-o", base + ".EXE"},
                                   work);
      EXPECT_EQ(assembled.exit_code, 0) << path << assembled.err;
      auto symbols = run_program(KIT_CMAKE_COMMAND, {"-DMAP=" + base + ".map", "-DIMAGE=" + base + ".EXE",
                                                     "-DOUTPUT=" + base + ".sym", "-DOBJCOPY=objcopy", "-P",
                                                     (data / "nasm_symbols.cmake").string()},
                                 work);
      EXPECT_EQ(symbols.exit_code, 0) << path << symbols.out << symbols.err;
      EXPECT_EQ(contents(work / (base + ".sym")).substr(0, 4), "\x7F" "ELF") << path;
      EXPECT_NE(contents(work / (base + ".sym")).find("find_files"), std::string::npos) << path;
    } else if (path.extension() == ".lst") {
      auto tokenized = run_program(bin / "bastok", {"build", path.string(), base + ".BAS"}, work);
      EXPECT_EQ(tokenized.exit_code, 0) << path << tokenized.err;
    } else {
      fs::copy_file(path, work / path.filename());
    }
  }
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".EXE") fs::copy_file(entry.path(), work / entry.path().filename());

  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(source / "examples" / "job")) {
    if (entry.path().extension() != ".CMD") continue;
    ++jobs;
    const std::string name = entry.path().stem().string();
    const Job job = job_of(entry.path());
    auto run = run_program(bin / "orvel", {"@" + name}, work);
    EXPECT_EQ(run.exit_code, 0) << name << run.out;
    EXPECT_TRUE(fs::exists(work / job.mds)) << job.mds;
    EXPECT_TRUE(fs::exists(work / fs::path(job.mds).replace_extension(".MMP"))) << job.mds;
    auto check = run_program(bin / "mdsinfo", {job.mds}, work);
    EXPECT_EQ(check.exit_code, 0) << job.mds << check.err;
    if (job.ram) {
      // The simulator downloads every component; a session of nothing then ends well.
      auto download = run_program(bin / "hhsim", {job.mds}, work);
      EXPECT_EQ(download.exit_code, 0) << job.mds << download.err;
    }
    if (name == "EXAMPLE") {
      // The shipped session runs the example application on the installed handlers.
      auto session = run_program(bin / "hhsim", {job.mds, "--script", "shop.session"}, work);
      EXPECT_EQ(session.exit_code, 0) << session.err;
      EXPECT_NE(session.out.find("program TICK ended with status 00"), std::string::npos) << session.out;
    }
  }
  EXPECT_GT(jobs, 0);
}

// A project of the user's own, outside the source tree: find_package(orvel-kit)
// assembles the example application with kit_nasm_exe against the installed
// includes and converts it with a handler of the kit by orvel_convert; a job whose
// component is missing fails the build and leaves no MDS file behind.
TEST(Install, AProjectOfTheUsersOwnBuildsAgainstTheInstalledKit) {
  const fs::path build = std::getenv("KIT_BUILD_DIR");
  platform::ScratchFolder folder;
  const fs::path prefix = folder.path() / "prefix", project = folder.path() / "shop", out = project / "build";
  auto install = run_program(KIT_CMAKE_COMMAND, {"--install", build.string(), "--prefix", prefix.string()},
                             folder.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  fs::create_directories(project);
  fs::copy_file(prefix / "share" / "doc" / "orvel-kit" / "examples" / "ticket.asm", project / "ticket.asm");
  std::ofstream(project / "CMakeLists.txt") << R"(cmake_minimum_required(VERSION 3.25)
project(shop NONE)
find_package(orvel-kit 1 REQUIRED)
kit_nasm_exe(ticket SOURCE ticket.asm OUTPUT TICKET.EXE)
orvel_convert(shop-mds COMMAND_FILE SHOP.CMD DEPENDS ticket
              COMPONENTS ${CMAKE_BINARY_DIR}/bin/TICKET.EXE ${ORVEL_KIT_DATA_DIR}/HNSP.EXE)
)";
  const std::string job = "RAM\r\nSHOP\r\n*\r\nTICKET.EXE\tA\r\nHNSP.EXE\tH\r\n*\r\n";
  std::ofstream(project / "SHOP.CMD", std::ios::binary) << job;

  auto configure = run_program(KIT_CMAKE_COMMAND, {"-S", project.string(), "-B", out.string(),
                                                   "-DCMAKE_PREFIX_PATH=" + prefix.string()}, folder.path());
  ASSERT_EQ(configure.exit_code, 0) << configure.out << configure.err;
  auto made = run_program(KIT_CMAKE_COMMAND, {"--build", out.string()}, folder.path());
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  EXPECT_TRUE(fs::exists(out / "bin" / "TICKET.sym")) << "the symbol file for gdb";
  const fs::path mds = out / "shop-mds" / "SHOP.MDS";
  auto check = run_program(prefix / "bin" / "mdsinfo", {mds.string()}, folder.path());
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_NE(check.out.find("TICKET.EXE             TICK        A"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("HNSP.EXE               HNSP        H"), std::string::npos) << check.out;

  std::ofstream(project / "SHOP.CMD", std::ios::binary) << "RAM\r\nSHOP\r\n*\r\nTICKET.EXE\tA\r\nNONE.EXE\tH\r\n*\r\n";
  auto broken = run_program(KIT_CMAKE_COMMAND, {"--build", out.string()}, folder.path());
  EXPECT_NE(broken.exit_code, 0);
  EXPECT_NE((broken.out + broken.err).find("a component file failed to convert"), std::string::npos)
      << broken.out << broken.err;
  EXPECT_FALSE(fs::exists(mds));
  std::ofstream(project / "SHOP.CMD", std::ios::binary) << job;
  made = run_program(KIT_CMAKE_COMMAND, {"--build", out.string()}, folder.path());
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
  EXPECT_TRUE(fs::exists(mds));
}

}  // namespace
