#pragma once
// hhsim's session commands: the one table of their forms and meanings, the
// parser that checks a line against its command's form, and the readers of
// the argument words. The help (hhsim --help, the `help` command) is made
// from the same table, so help and parser always agree. The parser needs no
// simulated handheld: it is cheap, and fuzzed (hhsim_commands_fuzz).
//
// A form names each argument word by its kind (PORT, MS, BYTES, ...);
// [ ... ] is optional, "..." repeats the word before it, a|b lists the words
// allowed. Numbers are hexadecimal unless said (MS, COUNT, N, BITS are
// decimal). "#" starts a comment; a "quoted text" is one word.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kit::handheld {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Words = std::vector<std::string>;

struct CommandForm {
  std::string_view name;
  std::string_view arguments;  // the form after the name
  std::string_view meaning;
};
std::span<const CommandForm> command_forms();
// The commands and their meanings, one a line, for the help.
std::string command_summary();

// The words of `line` checked against its command's form (empty for a blank
// line or a comment). Throws SessionError: "unknown command X", "usage: FORM"
// or what is wrong with a word ("bad port: zz").
Words parse_command(const std::string& line);

// Readers of argument words; each throws SessionError("bad WHAT: TEXT").
unsigned long number(const std::string& text, int base, unsigned long max, const char* what);
inline uint16_t hex16(const std::string& t, const char* what) { return static_cast<uint16_t>(number(t, 16, 0xFFFF, what)); }
inline uint8_t hex8(const std::string& t, const char* what) { return static_cast<uint8_t>(number(t, 16, 0xFF, what)); }
bool quoted(const std::string& word);
std::string unquoted(const std::string& word);
// Hex bytes and "texts" from words[from...].
std::vector<uint8_t> bytes_of(const Words& w, size_t from);
// A signed decimal percentage within [min, max] (a "%" after it allowed), as a fraction.
double percent(const std::string& text, double min, double max, const char* what);

}  // namespace kit::handheld

namespace kit::handheld {
// The register of a REG=VALUE word in register frame order (ax bx cx dx si
// di ds es: 0-7); throws SessionError for any other word.
struct RegisterSetting {
  unsigned index;
  uint16_t value;
};
RegisterSetting register_setting(const std::string& word);
}  // namespace kit::handheld
