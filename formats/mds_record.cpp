/*
 * Turns bytes into MDS record text and back. The writers put digits into a buffer the caller has
 * sized and return the new end, so calls can be chained. The decoder walks the text with one
 * cursor and a status that stays put once it leaves `record`. It judges the form of a line but
 * leaves a wrong checksum to its caller; decode_file is the caller here that stops at one.
 */
#include "formats/mds_record.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel::mds {
namespace {

// The two capital hexadecimal digits of every byte value, so that a byte costs
// one table look-up.
struct HexPairs {
  char digits[256][2];
  constexpr HexPairs() : digits{} {
    constexpr char hex[] = "0123456789ABCDEF";
    for (int value = 0; value < 256; ++value) {
      digits[value][0] = hex[value >> 4];
      digits[value][1] = hex[value & 0x0F];
    }
  }
};
constexpr HexPairs kHexPairs;

inline char* put_hex(char* out, std::uint8_t value) {
  std::memcpy(out, kHexPairs.digits[value], 2);
  return out + 2;
}

// Sixteen bytes as 32 capital hexadecimal digits in a few vector steps: the high
// and low nibbles are interleaved into digit order, and a nibble above 9 moves on
// to the letters. Returns the sum of the bytes. Hosts without SSE2 take the table.
inline unsigned put_hex16(char* out, const std::uint8_t* bytes) {
#if defined(__SSE2__)
  const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(value, low_nibbles);
  // The shift works on 16-bit lanes, so bits of the neighbouring byte slide into the upper half of
  // the lower one; the mask drops them.
  const __m128i high = _mm_and_si128(_mm_srli_epi16(value, 4), low_nibbles);
  auto digits = [](__m128i nibbles) {
    // The step over the gap between '9' and 'A' is 7: nibble 10 gives 48 + 10 + 7 = 65, 'A'.
    // Nibbles are at most 15, so the signed comparison holds.
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letter);
  };
  // High nibbles come first in the interleaving, as the high digit is written first; the low half
  // yields the digits of bytes 0 to 7.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits(_mm_unpacklo_epi8(high, low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), digits(_mm_unpackhi_epi8(high, low)));
  const __m128i sums = _mm_sad_epu8(value, _mm_setzero_si128());  // two sums of eight bytes
  // Word 4 is the bottom of the upper 64-bit lane. Each half is at most 8 * 255 = 2040, so 16 bits
  // hold it.
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i) {
    sum += bytes[i];
    out = put_hex(out, bytes[i]);
  }
  return sum;
#endif
}

// Takes small letters too, although the encoder writes capitals; -1 marks anything that is not a
// digit.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

char* encode_record(char* out, std::uint8_t type, std::uint16_t address,
                    const std::uint8_t* data, std::size_t length) {
  // The count field is one byte, so `length` must not exceed 255.
  const auto count = static_cast<std::uint8_t>(length);
  const auto high = static_cast<std::uint8_t>(address >> 8);
  const auto low = static_cast<std::uint8_t>(address);
  unsigned sum = count + high + low + type;
  *out++ = ':';
  out = put_hex(out, count);
  out = put_hex(out, high);
  out = put_hex(out, low);
  out = put_hex(out, type);
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16, out += 32) sum += put_hex16(out, data + i);
  for (; i < length; ++i) {
    sum += data[i];
    out = put_hex(out, data[i]);
  }
  // The negated low byte brings all bytes of the record to 0 modulo 256: 03 00 30 00 02 33 7A add
  // up to E2h, so the checksum is 1Eh.
  return put_hex(out, static_cast<std::uint8_t>(-sum));
}

char* encode_data_lines(char* out, std::uint16_t& address, const std::uint8_t* data, std::size_t length,
                        std::uint16_t address_mask) {
  std::size_t at = 0;
  // Kept apart from `address` while the lines are written: the compiler cannot
  // know that the text does not overwrite it.
  std::uint16_t next = address;
  for (; at + kRecordDataBytes <= length; at += kRecordDataBytes) {
    // The full record of every 16 bytes: ":10", the address, type "00", the data,
    // the checksum and CR LF, at fixed places.
    const auto high = static_cast<std::uint8_t>(next >> 8);
    const auto low = static_cast<std::uint8_t>(next);
    std::memcpy(out, ":10", 3);
    put_hex(out + 3, high);
    put_hex(out + 5, low);
    std::memcpy(out + 7, "00", 2);
    // The type is 00 and adds nothing, so it is left out of the sum.
    const unsigned sum = kRecordDataBytes + high + low + put_hex16(out + 9, data + at);
    put_hex(out + 41, static_cast<std::uint8_t>(-sum));
    std::memcpy(out + 43, "\r\n", 2);
    out += kFullRecordLine;
    // With mask 7FFFh, the record after 7FF0h goes to 0000h.
    next = static_cast<std::uint16_t>((next + kRecordDataBytes) & address_mask);
  }
  address = next;
  // A length that is a multiple of 16, zero included, writes no short record.
  if (at < length) {
    out = end_line(encode_record(out, kDataRecord, address, data + at, length - at));
    address = static_cast<std::uint16_t>((address + (length - at)) & address_mask);
  }
  return out;
}

char* end_line(char* out) {
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

char* append_trailer_name(char* out, std::string_view name) {
  *out++ = '*';
  *out++ = '*';
  for (char c : name) *out++ = c == ':' ? ';' : c;
  return out;
}

bool RecordDecoder::hex_byte(std::uint8_t& value) {
  // `pos_` never passes the end of the text, so the subtraction cannot wrap. On failure neither
  // the cursor nor `value` changes.
  if (text_.size() - pos_ < 2) return false;
  const int high = hex_value(text_[pos_]);
  const int low = hex_value(text_[pos_ + 1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<std::uint8_t>(high << 4 | low);
  pos_ += 2;
  return true;
}

DecodeStatus RecordDecoder::next(Record& record) {
  // Any status but `record` is final: further calls repeat it and leave `record` alone.
  if (status_ != DecodeStatus::record) return status_;
  if (pos_ >= text_.size()) return status_ = DecodeStatus::exhausted;
  const std::size_t start = pos_;
  auto fail = [&] {
    // Back to the colon's place, so that position() names the start of the refused line rather
    // than the character that failed.
    pos_ = start;
    return status_ = DecodeStatus::malformed;
  };
  if (text_[pos_] != ':') return fail();
  ++pos_;
  std::uint8_t high = 0, low = 0, checksum = 0;
  if (!hex_byte(record.length) || !hex_byte(high) || !hex_byte(low) || !hex_byte(record.type))
    return fail();
  record.address = static_cast<std::uint16_t>(high << 8 | low);
  unsigned sum = record.length + high + low + record.type;
  // A one-byte length cannot exceed the 255 places of `data`. Bytes past `length` may be left from
  // an earlier record.
  for (unsigned i = 0; i < record.length; ++i) {
    if (!hex_byte(record.data[i])) return fail();
    sum += record.data[i];
  }
  if (!hex_byte(checksum)) return fail();
  record.expected_checksum = static_cast<std::uint8_t>(-sum);
  record.checksum_ok = checksum == record.expected_checksum;
  // Callers reuse one Record, so names of an earlier line must go.
  record.trailer_names.clear();
  const std::string_view rest = text_.substr(pos_);
  if (rest.starts_with(kTrailerMark)) {
    const std::size_t cr = rest.find('\r');
    if (cr == std::string_view::npos) return fail();
    std::string_view names = rest.substr(kTrailerMark.size(), cr - kTrailerMark.size());
    for (;;) {
      const std::size_t mark = names.find(kTrailerMark);
      // Without a further mark `mark` is npos and substr takes all that remains; a bare "**" thus
      // gives one empty name.
      std::string name(names.substr(0, mark));
      for (char& c : name)
        if (c == ';') c = ':';
      record.trailer_names.push_back(std::move(name));
      if (mark == std::string_view::npos) break;
      names.remove_prefix(mark + kTrailerMark.size());
    }
    pos_ += cr;
  }
  if (text_.size() - pos_ < 2 || text_[pos_] != '\r' || text_[pos_ + 1] != '\n') return fail();
  pos_ += 2;
  if (record.type == kEndRecord) {
    // Only the closing 1Ah may follow; anything else is reported by the next call.
    if (pos_ < text_.size() && text_[pos_] == '\x1A') ++pos_;
    // The end record itself is still returned as `record`; the status set here answers the next
    // call.
    status_ = pos_ == text_.size() ? DecodeStatus::finished : DecodeStatus::malformed;
  }
  return DecodeStatus::record;
}

DecodedFile decode_file(std::string_view text) {
  DecodedFile file;
  RecordDecoder decoder(text);
  Record record;
  while (decoder.next(record) == DecodeStatus::record) {
    if (!record.checksum_ok) {
      // The cursor has already passed the line with the wrong checksum, while for a malformed line
      // it stands at the start. `ok` keeps its false.
      file.error_position = decoder.position();
      return file;
    }
    if (record.type != kEndRecord) file.records.push_back(record);
  }
  // Text that runs out before an end record is `exhausted`, and so not ok.
  file.ok = decoder.status() == DecodeStatus::finished;
  file.error_position = decoder.position();
  return file;
}

}  // namespace orvel::mds
