#pragma once
// The framing of gdb's remote serial protocol: "$payload#cs" packets with a
// two-digit checksum, '+'/'-' acknowledgements, the interrupt byte 03h, and
// the binary escapes ('}' then the byte XOR 20h) of X packets and replies.
// Nothing here knows what a packet means (gdb_stub.h does).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::gdb {

// What the bytes from gdb amount to, one event at a time.
struct Incoming {
  enum Kind { packet, bad_checksum, interrupt, ack, nak };
  Kind kind;
  std::string payload;  // packet: the bytes between '$' and '#', escapes kept
};

// Collects bytes into events. Bytes outside a packet other than '+', '-' and
// 03h are noise and dropped; a packet that grows past max_packet is dropped
// whole and reported as a bad checksum, so that gdb sends it again.
class PacketReader {
 public:
  static constexpr size_t max_packet = 0x4000;
  // Takes one byte; returns an event when the byte completes one.
  std::optional<Incoming> take(char byte);

 private:
  enum class State { idle, payload, checksum1, checksum2 };
  State state_ = State::idle;
  std::string payload_;
  bool overlong_ = false;
  int checksum_high_ = 0;
};

// "$payload#cs", with '$', '#', '}' and '*' in the payload escaped.
std::string frame(std::string_view payload);
// The bytes of an escaped binary payload (X packets).
std::vector<uint8_t> unescape(std::string_view data);

std::string hex(const uint8_t* bytes, size_t count);
std::string hex(std::string_view text);
// Hex digits into bytes; nothing when a digit is bad or one is left over.
std::optional<std::vector<uint8_t>> unhex(std::string_view digits);
// A hex number of at most 8 digits; nothing for an empty or bad one.
std::optional<uint32_t> hex_number(std::string_view digits);

}  // namespace kit::gdb
