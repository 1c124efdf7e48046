/*
 * Turns assembly text into machine code by running NASM in a shell on files in a fresh temporary
 * folder and reading its output back.
 */
#include "platform/cpu/test_assembler.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kit::cpu {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<uint8_t> assemble(const std::string& source) {
  static int serial = 0;
  // The process id keeps parallel test processes apart, the serial number the calls within one.
  fs::path dir = fs::temp_directory_path() / ("kit_asm_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
  fs::create_directories(dir);
  const fs::path asm_path = dir / "code.asm";
  const fs::path bin_path = dir / "code.bin";
  const fs::path log_path = dir / "nasm.log";
  // The temporary stream closes at the end of this statement, so NASM finds the whole text.
  std::ofstream(asm_path) << "cpu 8086\nbits 16\n" << source << "\n";
  const std::string command = std::string(KIT_NASM) + " -f bin -I" KIT_NASM_INCLUDE_DIR "/ -o '" + bin_path.string() +
                              "' '" + asm_path.string() + "' 2>'" + log_path.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(bin_path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string log = read_text(log_path);
  // The log is read before this and the error thrown after it, so a failed assembly leaves no
  // folder behind.
  fs::remove_all(dir);
  if (status != 0) throw std::runtime_error("nasm failed:\n" + log + "on:\n" + source);
  return bytes;
}

}  // namespace kit::cpu
