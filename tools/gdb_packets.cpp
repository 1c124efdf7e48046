/*
 * Turns the bytes arriving from gdb into events and builds the framed replies. PacketReader keeps
 * its state between calls, so a packet may arrive in pieces of whatever size. Reader and frame()
 * compute the same checksum over the escaped text, so escapes stay in a received payload until
 * unescape() is called on its binary part. The hex functions serve the payloads' fields and report
 * bad digits as nullopt.
 */
#include "tools/gdb_packets.h"

namespace kit::gdb {

namespace {
constexpr char digits[] = "0123456789abcdef";

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sum of the bytes modulo 256: "OK" is 4Fh + 4Bh = 9Ah, framed as "$OK#9a".
uint8_t checksum(std::string_view payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum;
}
}  // namespace

std::optional<Incoming> PacketReader::take(char byte) {
  switch (state_) {
    case State::idle:
      if (byte == '$') {
        state_ = State::payload;
        payload_.clear();
        overlong_ = false;
      } else if (byte == '\x03') {
        return Incoming{Incoming::interrupt, {}};
      } else if (byte == '+') {
        return Incoming{Incoming::ack, {}};
      } else if (byte == '-') {
        return Incoming{Incoming::nak, {}};
      }
      return std::nullopt;
    case State::payload:
      // Inside a packet only '#' is special; 03h, '+' and '-' are payload here.
      if (byte == '#') {
        state_ = State::checksum1;
      } else if (payload_.size() < max_packet) {
        payload_ += byte;
      } else {
        // The excess is not stored, but the reader goes on to '#' and both checksum digits, so it
        // stays in step with the stream.
        overlong_ = true;
      }
      return std::nullopt;
    case State::checksum1:
      // A bad digit is kept as -1 and judged only after the second one has been taken.
      checksum_high_ = digit_value(byte);
      state_ = State::checksum2;
      return std::nullopt;
    case State::checksum2: {
      state_ = State::idle;
      const int low = digit_value(byte);
      const bool good = !overlong_ && checksum_high_ >= 0 && low >= 0 &&
                        checksum(payload_) == checksum_high_ * 16 + low;
      if (!good) return Incoming{Incoming::bad_checksum, {}};
      // The moved-from payload_ is cleared at the next '$'.
      return Incoming{Incoming::packet, std::move(payload_)};
    }
  }
  return std::nullopt;
}

std::string frame(std::string_view payload) {
  std::string escaped;
  escaped.reserve(payload.size() + 4);
  for (char c : payload) {
    // '*' is escaped because gdb reads it in a reply as a run-length mark. '#' (23h) becomes '}'
    // and 03h.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      escaped += '}';
      escaped += static_cast<char>(c ^ 0x20);
    } else {
      escaped += c;
    }
  }
  const uint8_t sum = checksum(escaped);
  return "$" + escaped + "#" + digits[sum >> 4] + digits[sum & 15];
}

std::vector<uint8_t> unescape(std::string_view data) {
  std::vector<uint8_t> bytes;
  bytes.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    // A '}' at the very end has nothing to escape and is kept as it is.
    if (data[i] == '}' && i + 1 < data.size()) {
      bytes.push_back(static_cast<uint8_t>(data[++i] ^ 0x20));
    } else {
      bytes.push_back(static_cast<uint8_t>(data[i]));
    }
  }
  return bytes;
}

std::string hex(const uint8_t* bytes, size_t count) {
  std::string s;
  s.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string hex(std::string_view text) {
  return hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::optional<std::vector<uint8_t>> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit_value(text[i]);
    const int low = digit_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::optional<uint32_t> hex_number(std::string_view text) {
  // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    const int d = digit_value(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace kit::gdb
