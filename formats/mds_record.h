// The text records of MDS files: the one encoder every MDS writer uses and the
// one decoder every MDS reader uses.
//
// This header, mds_layout.h and their sources form the library target
// `orvel_mds`. It needs nothing but the standard library, so programs outside
// `orvel` (the handheld simulator, tools, tests) can link it to read MDS files:
//
//   orvel::mds::RecordDecoder decoder(file_text);
//   orvel::mds::Record record;
//   while (decoder.next(record) == orvel::mds::DecodeStatus::record) {
//     // record.type, record.address, record.data[0 .. record.length)
//   }
//   // decoder.status() tells a clean end (end record seen) from a malformed line.
//
// Record text: ':' LL AAAA TT data CC, then CR LF or "**" followed by names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::mds {

inline constexpr std::uint8_t kDataRecord = 0x00;
inline constexpr std::uint8_t kEndRecord = 0x01;
inline constexpr std::uint8_t kDirectoryRecord = 0x03;

// The longest record this system writes carries 16 data bytes.
inline constexpr std::size_t kRecordDataBytes = 16;
// ':' LL AAAA TT, two digits per data byte, CC.
constexpr std::size_t record_chars(std::size_t length) { return 1 + 2 + 4 + 2 + 2 * length + 2; }
// A full data record with its CR LF: 45 characters.
inline constexpr std::size_t kFullRecordLine = record_chars(kRecordDataBytes) + 2;
// The end record, its line end and the 1Ah that closes every MDS file.
inline constexpr std::string_view kEndRecordText = ":00000001FF\r\n\x1A";
// Marks the development system file names that follow a record on its line.
inline constexpr std::string_view kTrailerMark = "**";

// Writes the record text (no line end) for `length` data bytes at `out`, which
// must have room for record_chars(length) characters; returns the end.
char* encode_record(char* out, std::uint8_t type, std::uint16_t address,
                    const std::uint8_t* data, std::size_t length);
// Writes CR LF; returns the end.
char* end_line(char* out);
// Writes the data records of `length` bytes, 16 bytes to a record (the last one
// shorter), each line ended with CR LF; the first record at `address`, each further
// one at the address after the one before, masked with `address_mask`. `address`
// is left at the address after the last record. Room: kFullRecordLine for every
// 16 bytes begun. The same text as encode_record and end_line for each record.
char* encode_data_lines(char* out, std::uint16_t& address, const std::uint8_t* data, std::size_t length,
                        std::uint16_t address_mask = 0xFFFF);
// Writes "**" and the name with every colon written as a semicolon (a colon
// would start a new record); returns the end. Room: 2 + name.size().
char* append_trailer_name(char* out, std::string_view name);

// One decoded record line.
struct Record {
  std::uint8_t type = 0;
  std::uint16_t address = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> data{};
  bool checksum_ok = false;
  std::uint8_t expected_checksum = 0;  // what the record's bytes need
  // The names after the "**" marks, semicolons turned back into colons, in
  // line order; empty when the line ends with CR LF.
  std::vector<std::string> trailer_names;
};

enum class DecodeStatus {
  record,     // a record was decoded
  finished,   // the end record has been decoded before: nothing follows
  exhausted,  // the text ended before an end record
  malformed,  // the text at position() is not a record line
};

// Walks the record lines of an MDS text. It never reads outside the text.
class RecordDecoder {
 public:
  explicit RecordDecoder(std::string_view text) : text_(text) {}
  // Decodes the next line into `record`. After the end record a 1Ah (and
  // nothing else) may follow.
  DecodeStatus next(Record& record);
  DecodeStatus status() const { return status_; }
  std::size_t position() const { return pos_; }

 private:
  bool hex_byte(std::uint8_t& value);
  std::string_view text_;
  std::size_t pos_ = 0;
  DecodeStatus status_ = DecodeStatus::record;
};

// The bytes one MDS file places, in file order: every data record as
// (address, bytes) with its directory context. Convenience for loaders.
struct DecodedFile {
  bool ok = false;             // every line decoded, checksums right, end record present
  std::size_t error_position = 0;
  std::vector<Record> records; // all records but the end record
};
DecodedFile decode_file(std::string_view text);

}  // namespace orvel::mds
