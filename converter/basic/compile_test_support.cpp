/*
 * Turns a textual listing into a compiled program and a map that tests can compare as plain
 * strings. A listing goes through build, then compile_bytes writes the result to a scratch folder,
 * runs the compiler and loads the output files it finds into an Outcome. The Outcome methods work
 * only on those loaded copies, so they need no files afterwards.
 */
#include "converter/basic/compile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/basic_listing.h"
#include "formats/basic_program_files.h"
#include "platform/scratch_folder.h"

namespace orvel::basic::test_support {

std::vector<std::uint8_t> bytes_from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits.push_back(c);
  // Pairs are formed after the spaces are gone, so "0A 1F" and "0A1F" give the same two bytes; a
  // lone last digit adds nothing.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string hex_of(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text.push_back(' ');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xF]);
  }
  return text;
}

std::uint16_t Outcome::word(std::size_t offset) const {
  // Low byte first: 34 02 reads as 0x0234. A word that would reach past the end reads as 0, which
  // makes lines() empty when no program was loaded.
  return offset + 1 < program.size()
             ? static_cast<std::uint16_t>(program[offset] | (program[offset + 1] << 8))
             : 0;
}

std::vector<std::string> Outcome::lines() const {
  std::vector<std::string> result;
  std::size_t end = std::min<std::size_t>(word(compiled::descriptor_table), program.size());
  // The first byte of a record is its length and so the step to the next one; a zero would never
  // advance, so it ends the walk.
  for (std::size_t pos = compiled::header_size; pos < end && program[pos] != 0 && pos + program[pos] <= end;
       pos += program[pos])
    result.push_back(hex_of(&program[pos], program[pos]));
  return result;
}

std::vector<std::string> Outcome::map_lines() const {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < map.size()) {
    std::size_t end = map.find("\r\n", start);
    if (end == std::string::npos) end = map.size();
    result.push_back(map.substr(start, end - start));
    start = end + 2;
  }
  if (result.size() >= 2) result.erase(result.begin(), result.begin() + 2);
  return result;
}

std::vector<std::string> Outcome::errors() const {
  auto lines = map_lines();
  // A map without the error heading comes back whole, so a failed comparison shows what the
  // compiler wrote instead.
  if (lines.size() < 4 || lines[0] != "The following errors were detected:") return lines;
  return {lines.begin() + 2, lines.end() - 2};
}

void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> build(std::string_view listing) {
  bastok::BuildResult built = bastok::build_program(listing);
  // A listing error marks the test as failed but does not stop it; the caller still gets the
  // bytes.
  EXPECT_EQ(built.error, "");
  return built.bytes;
}

std::vector<std::uint8_t> build_with_records(std::string_view listing, std::string_view hex) {
  auto file = build(listing);
  auto records = bytes_from_hex(hex);
  file.insert(file.begin() + tokenized::header_size, records.begin(), records.end());
  return file;
}

Outcome compile_bytes(const std::vector<std::uint8_t>& file, std::string_view handheld_name) {
  // Must exist before the first write, because the bare file names below are resolved inside this
  // folder.
  platform::ScratchFolder folder;
  write_file("PROG.BAS", file);
  Outcome outcome;
  outcome.code = compile("PROG.BAS", handheld_name);
  outcome.has_program = std::filesystem::exists(folder.path() / "PROG.BHT");
  outcome.has_map = std::filesystem::exists(folder.path() / "PROG.%%B");
  if (outcome.has_program) outcome.program = read_file("PROG.BHT");
  if (outcome.has_map) {
    auto map = read_file("PROG.%%B");
    outcome.map.assign(map.begin(), map.end());
  }
  return outcome;
}

Outcome compile_listing(std::string_view listing, std::string_view handheld_name) {
  return compile_bytes(build(listing), handheld_name);
}

}  // namespace orvel::basic::test_support
