#include "platform/key_decoder.h"

namespace platform {

namespace {

constexpr char esc = '\x1b';

bool is_csi_parameter_or_intermediate(int byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_csi_final(int byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

KeySequenceTable KeySequenceTable::xterm_class() {
  using namespace bios_key;
  KeySequenceTable table;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  // Cursor keys, Home and End: normal mode (CSI) and application mode (SS3).
  for (const std::string& lead : {csi, ss3}) {
    table.add(lead + "A", up);
    table.add(lead + "B", down);
    table.add(lead + "C", right);
    table.add(lead + "D", left);
    table.add(lead + "H", home);
    table.add(lead + "F", end);
  }
  // F1-F4 as xterm sends them, and as the VT220 and rxvt forms.
  table.add(ss3 + "P", f1);
  table.add(ss3 + "Q", f2);
  table.add(ss3 + "R", f3);
  table.add(ss3 + "S", f4);
  table.add(ss3 + "M", enter);  // keypad Enter in application mode
  const struct {
    const char* number;
    Code code;
  } tilde_keys[] = {{"1", home},  {"2", insert}, {"3", del},  {"4", end},  {"5", page_up},
                    {"6", page_down}, {"7", home}, {"8", end}, {"11", f1}, {"12", f2},
                    {"13", f3}, {"14", f4},  {"15", f5},  {"17", f6}, {"18", f7},
                    {"19", f8}, {"20", f9},  {"21", f10}, {"23", f11}, {"24", f12}};
  for (const auto& key : tilde_keys) table.add(csi + key.number + "~", key.code);
  // The Linux console's F1-F5.
  const Code linux_keys[] = {f1, f2, f3, f4, f5};
  for (int i = 0; i < 5; ++i) table.add(csi + "[" + static_cast<char>('A' + i), linux_keys[i]);
  return table;
}

void KeySequenceTable::add(const std::string& sequence, bios_key::Code code) {
  codes_.emplace(sequence, code);
}

std::optional<bios_key::Code> KeySequenceTable::find(const std::string& sequence) const {
  auto it = codes_.find(sequence);
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

int KeyDecoder::next(ByteSource& source, int timeout_ms) {
  if (pending_ != ByteSource::timed_out) {
    int byte = pending_;
    pending_ = ByteSource::timed_out;
    return byte;
  }
  return source.next_byte(timeout_ms);
}

std::optional<bios_key::Code> KeyDecoder::read(ByteSource& source) {
  int byte = next(source, ByteSource::wait_forever);
  if (byte < 0) return std::nullopt;
  if (byte == esc) return read_escape(source);
  if (byte >= 0x80) return skip_multibyte_character(source, byte);
  return static_cast<bios_key::Code>(byte);
}

// After an Esc: a sequence is read to its end in the CSI/SS3 syntax, so that
// even keys nobody knows leave no stray characters behind. Another Esc at once
// is the next key (Esc held down); any other byte at once makes an Alt key,
// which, as on the PC, gives no character.
bios_key::Code KeyDecoder::read_escape(ByteSource& source) {
  int introducer = next(source, sequence_wait_ms);
  if (introducer == ByteSource::timed_out || introducer == ByteSource::ended) return bios_key::escape;
  if (introducer == esc) {
    pending_ = introducer;
    return bios_key::escape;
  }
  if (introducer != '[' && introducer != 'O') return bios_key::unknown;
  std::string sequence{esc, static_cast<char>(introducer)};
  int byte = next(source, sequence_wait_ms);
  if (introducer == '[' && byte == '[') {  // Linux console: ESC [ [ letter
    sequence += '[';
    byte = next(source, sequence_wait_ms);
  } else if (introducer == '[') {
    while (is_csi_parameter_or_intermediate(byte) && sequence.size() < 32) {
      sequence += static_cast<char>(byte);
      byte = next(source, sequence_wait_ms);
    }
  }
  if (byte < 0) return bios_key::unknown;  // cut off: drop what came
  sequence += static_cast<char>(byte);
  if (introducer == '[' && !is_csi_final(byte)) return bios_key::unknown;
  return table_.find(sequence).value_or(bios_key::unknown);
}

// A UTF-8 character beyond ASCII has no place in a DOS file name or answer:
// its continuation bytes are consumed and the whole is one ignored key.
bios_key::Code KeyDecoder::skip_multibyte_character(ByteSource& source, int lead) {
  int continuation_bytes = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  for (int i = 0; i < continuation_bytes; ++i) {
    int byte = next(source, sequence_wait_ms);
    if (byte < 0x80 || byte > 0xBF) {
      if (byte >= 0) pending_ = byte;
      break;
    }
  }
  return bios_key::unknown;
}

}  // namespace platform
