/*
 * Tests the record encoders, the decoder and the directory and header layouts. Encoded text is
 * held against literal lines and against slower, simpler renderings built in the tests, so that
 * the fast paths are not checked against themselves. The decoder is fed lines made by the `encode`
 * helper as well as damaged ones, and the layout tests go through encode, decode and the word
 * sums. The tests share no state.
 */
#include "formats/mds_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/mds_layout.h"

namespace orvel::mds {
namespace {

std::string encode(std::uint8_t type, std::uint16_t address, std::vector<std::uint8_t> data) {
  char buffer[record_chars(255)];
  // encode_record writes no terminating zero, so the string is built from the start and the
  // returned end.
  return std::string(buffer, encode_record(buffer, type, address, data.data(), data.size()));
}

TEST(MdsRecord, EncodesLengthAddressTypeDataAndChecksum) {
  EXPECT_EQ(encode(kDataRecord, 0x0030, {0x02, 0x33, 0x7A}), ":0300300002337A1E");
  EXPECT_EQ(encode(kEndRecord, 0, {}), ":00000001FF");
  // The bytes add up to 369h; the checksum comes from the low byte alone, 100h - 69h = 97h.
  EXPECT_EQ(encode(kDataRecord, 0xFFF0, {0xAB, 0xcd}), ":02FFF000ABCD97");
  EXPECT_EQ(kEndRecordText, ":00000001FF\r\n\x1A");
  EXPECT_EQ(kFullRecordLine, 45u);
  EXPECT_EQ(record_chars(10) + 2, 33u);  // a directory record up to its "**"
}

// Every byte value at every place of records of every length up to two full ones,
// against the plainest rendering of the format.
TEST(MdsRecord, EveryByteValueIsWrittenAsTwoCapitalDigitsAndCounted) {
  // Builds the line byte by byte with snprintf, header bytes in the same list as the data, so that
  // one loop both prints and sums them.
  auto plain = [](std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string text = ":";
    char digits[3];
    for (std::uint8_t byte : bytes) {
      sum += byte;
      std::snprintf(digits, sizeof digits, "%02X", byte);
      text += digits;
    }
    std::snprintf(digits, sizeof digits, "%02X", static_cast<std::uint8_t>(-sum));
    return text + digits;
  };
  // Lengths 0 to 32 cover records with no full 16-byte block, one or two blocks, and the tails
  // between them.
  for (std::size_t length = 0; length <= 2 * kRecordDataBytes; ++length)
    for (int first = 0; first < 256; first += 3) {
      std::vector<std::uint8_t> data(length);
      for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(first + 37 * i);
      // Both address bytes change with `first`: 3 gives 0304h, and 255 gives 10000h, which the
      // cast turns into 0.
      const auto address = static_cast<std::uint16_t>(first * 257 + 1);
      const auto type = static_cast<std::uint8_t>(255 - first);
      ASSERT_EQ(encode(type, address, data), plain(type, address, data)) << length << " " << first;
    }
}

// The block encoder writes what the record encoder writes record by record,
// addresses wrapping at the mask, a short last record included.
TEST(MdsRecord, DataLinesAreTheRecordsOneByOne) {
  struct Case {
    std::size_t length;
    std::uint16_t address, mask;
  };
  // In order: nothing to write; a short record alone; a full record whose next address wraps to 0;
  // a wrap followed by a short record of 8 bytes; a wrap at 7FFFh that leaves 0010h; and a last
  // record of a single byte.
  const Case cases[] = {{0, 0, 0xFFFF},      {5, 0x10, 0xFFFF},    {16, 0xFFF0, 0xFFFF},
                        {40, 0xFFE0, 0xFFFF}, {48, 0x7FE0, 0x7FFF}, {33, 0x1234, 0xFFFF}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.length);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xF1 - i * 13);
    std::string expected;
    std::uint16_t address = c.address;
    for (std::size_t at = 0; at < data.size(); at += kRecordDataBytes) {
      const std::size_t n = std::min(kRecordDataBytes, data.size() - at);
      expected += encode(kDataRecord, address, {data.begin() + at, data.begin() + at + n}) + "\r\n";
      address = static_cast<std::uint16_t>((address + n) & c.mask);
    }
    // One line more than the full records, which gives the short last record its room and keeps
    // the buffer from being empty at length 0.
    std::vector<char> text(kFullRecordLine * (c.length / kRecordDataBytes + 1));
    std::uint16_t next = c.address;
    char* end = encode_data_lines(text.data(), next, data.data(), data.size(), c.mask);
    EXPECT_EQ(std::string(text.data(), end), expected) << c.length;
    // The address left behind must be right as well, since a caller may continue from it with the
    // next block.
    EXPECT_EQ(next, address) << c.length;
  }
}

TEST(MdsRecord, TrailerWritesColonsAsSemicolonsAndReadsThemBack) {
  char buffer[64];
  char* end = append_trailer_name(buffer, "A:PROG.EXE");
  EXPECT_EQ(std::string(buffer, end), "**A;PROG.EXE");

  // A directory record's data: four name characters, the type, a zero, then 2 allocated paragraphs
  // and an increment of 0, low bytes first.
  std::string line = encode(kDirectoryRecord, 0, {'P', 'R', 'O', 'G', 'A', 0, 2, 0, 0, 0});
  line += "**A;PROG.EXE\r\n:00000001FF\r\n\x1A";
  RecordDecoder decoder(line);
  Record record;
  ASSERT_EQ(decoder.next(record), DecodeStatus::record);
  EXPECT_EQ(record.type, kDirectoryRecord);
  EXPECT_TRUE(record.checksum_ok);
  EXPECT_EQ(record.trailer_names, std::vector<std::string>{"A:PROG.EXE"});
  // This call also takes the 1Ah after the end record, which is why the next one reports
  // `finished`.
  ASSERT_EQ(decoder.next(record), DecodeStatus::record);
  EXPECT_EQ(record.type, kEndRecord);
  EXPECT_EQ(decoder.next(record), DecodeStatus::finished);
}

TEST(MdsRecord, HeaderTrailerCarriesSeveralNames) {
  std::string line = encode(kDataRecord, 0, std::vector<std::uint8_t>(16, 0));
  line += "**B;TWO.MDS**THREE.MDS\r\n";
  Record record;
  RecordDecoder decoder(line);
  ASSERT_EQ(decoder.next(record), DecodeStatus::record);
  EXPECT_EQ(record.trailer_names, (std::vector<std::string>{"B:TWO.MDS", "THREE.MDS"}));
  // The text stops after a good line but without an end record, which is told apart from a clean
  // end.
  EXPECT_EQ(decoder.next(record), DecodeStatus::exhausted);
}

TEST(MdsRecord, DecoderRefusesMalformedLinesAndStaysInsideTheText) {
  const std::string good = encode(kDataRecord, 0x1234, {1, 2, 3});
  struct Case {
    const char* what;
    std::string text;
  };
  // The cut text ends after one digit of a data byte, and the FFh length meets the CR where its
  // first data byte should be. With LF alone a single character is left, too few for a line end.
  const Case cases[] = {
      {"no colon", good.substr(1) + "\r\n"},
      {"bad digit", ":03123400010G0300\r\n"},
      {"cut inside the data", good.substr(0, 12)},
      {"no line end", good},
      {"LF only", good + "\n"},
      {"trailer without CR", good + "**NAME"},
      {"length beyond the line", ":FF000000\r\n"},
      {"text after the end record", ":00000001FF\r\n\x1A:00"},
  };
  for (const Case& c : cases) {
    RecordDecoder decoder(c.text);
    Record record;
    DecodeStatus status;
    // The last case passes through here once, as its end record is good and the surplus text is
    // reported by the call after it; the others fail at the first call.
    while ((status = decoder.next(record)) == DecodeStatus::record) {
    }
    EXPECT_EQ(status, DecodeStatus::malformed) << c.what;
    EXPECT_LE(decoder.position(), c.text.size()) << c.what;
  }
}

TEST(MdsRecord, DecodeFileChecksEveryChecksumAndTheEndRecord) {
  std::string file = encode(kDataRecord, 0, {1, 2, 3, 4}) + "\r\n" + std::string(kEndRecordText);
  DecodedFile decoded = decode_file(file);
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_EQ(decoded.records[0].length, 4);
  EXPECT_EQ(decoded.records[0].data[3], 4);

  std::string bad_sum = file;
  // Index 17 is the first checksum digit: a colon, 8 header digits and 8 data digits come before
  // it. F2 becomes 02, so the line keeps its form and the sum alone is wrong.
  bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
  EXPECT_FALSE(decode_file(bad_sum).ok);
  EXPECT_FALSE(decode_file(file.substr(0, file.size() - kEndRecordText.size())).ok);
}

TEST(MdsLayout, EntriesAndHeaderRoundTrip) {
  RamDirectoryEntry ram{"ab1", 'D', 0x0100, 0x0010};
  auto ram_bytes = ram.encode();
  // Three letters leave one 00h of padding before the type at byte 4; the two words stand at bytes
  // 6 and 8, low byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(ram_bytes.begin(), ram_bytes.end()),
            (std::vector<std::uint8_t>{'A', 'B', '1', 0, 'D', 0, 0x00, 0x01, 0x10, 0x00}));
  EXPECT_EQ(RamDirectoryEntry::decode(ram_bytes.data()).handheld_name, "AB1");

  RomDirectoryEntry rom{"scn", 'A', 2, 0x2020, 0x011170, 0x1234};
  auto rom_bytes = rom.encode();
  EXPECT_EQ(std::string(rom_bytes.begin(), rom_bytes.begin() + 5), "SCN A");
  // The size 011170h takes bytes 9 to 11, lowest first: 70 11 01.
  EXPECT_EQ(rom_bytes[9], 0x70);
  EXPECT_EQ(rom_bytes[11], 0x01);
  EXPECT_EQ(get_word(&rom_bytes[14]), static_cast<std::uint16_t>(-0x1234));
  RomDirectoryEntry back = RomDirectoryEntry::decode(rom_bytes.data());
  EXPECT_EQ(back.handheld_name, "SCN");
  EXPECT_EQ(back.actual_size, 0x011170u);
  // decode must undo the negation seen in the stored word above.
  EXPECT_EQ(back.data_sum, 0x1234);

  RomHeader header{0x3820, 0x3830, 0x3830, 0x4000};
  // The header's check word depends on the directory, so the entries have to be encoded and summed
  // before the header.
  auto header_bytes = header.encode(rom_bytes.size() ? sum_words(rom_bytes.data(), 16) : 0);
  EXPECT_TRUE(RomHeader::has_signature(header_bytes.data()));
  EXPECT_EQ(static_cast<std::uint16_t>(sum_words(header_bytes.data(), 16) +
                                       sum_words(rom_bytes.data(), 16)),
            0);
  EXPECT_EQ(RomHeader::decode(header_bytes.data()).rom_end_paragraph, 0x4000);
  EXPECT_EQ(rom_base_paragraph(4), 0x3800);
}

// Whole words only, summed modulo 10000h: every length around the 16-byte steps,
// an odd last byte left out, and sums that wrap many times over.
TEST(MdsLayout, SumWordsTakesTheWholeWordsModulo10000h) {
  for (std::size_t count : {0, 1, 2, 3, 15, 16, 17, 18, 31, 32, 33, 4097, 16384}) {
    std::vector<std::uint8_t> ones(count, 0xFF);
    // A word of FFFFh counts as -1 modulo 65536, so n words give 10000h - n: 3 bytes hold one
    // whole word and give FFFFh, and no bytes give 0.
    EXPECT_EQ(sum_words(ones.data(), count), static_cast<std::uint16_t>(0x10000 - count / 2)) << count;
    std::vector<std::uint8_t> rising(count);
    unsigned expected = 0;
    for (std::size_t i = 0; i < count; ++i) rising[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Testing i + 1 drops an odd last byte, and nothing wraps at count 0 as `count - 1` would.
    for (std::size_t i = 0; i + 1 < count; i += 2) expected += rising[i] | rising[i + 1] << 8;
    EXPECT_EQ(sum_words(rising.data(), count), static_cast<std::uint16_t>(expected)) << count;
  }
}

// The highest number is 5 - kb / 32: 4, 3, 2 and 1 for the four sizes. 48 KB would pass that
// formula with number 1 and is refused as a size.
TEST(MdsLayout, RomGeometryLimits) {
  EXPECT_TRUE(legal_directory_number(32, 4));
  EXPECT_FALSE(legal_directory_number(64, 4));
  EXPECT_TRUE(legal_directory_number(96, 2));
  EXPECT_FALSE(legal_directory_number(128, 2));
  EXPECT_FALSE(legal_directory_number(48, 1));
  EXPECT_FALSE(legal_directory_number(32, 0));
}

}  // namespace
}  // namespace orvel::mds
