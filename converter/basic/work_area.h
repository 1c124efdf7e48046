// converter/basic/work_area.h - the compiler's one bounded store of small records.
//
// Records lie one after another in creation order. Each begins with its size byte
// and its kind byte. Line records and variable records are found through the
// compilation's indexes of their positions; the other kinds through their lists. A record is filled at the
// free position first (size byte included) and then committed with its kind: the free position moves on by
// the size and, for the listed kinds, the record is appended to its kind's list. A listed record holds a
// 16-bit key in bytes 2-3 and the link to the next record of its kind in bytes 4-5 (0 ends a list: no link
// can point at position 0, because links always point forward).
//
// The store keeps one record's worth of room past its limit, so a record can be
// filled completely before the commit finds that it does not fit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/basic/little_endian.h"

namespace orvel::basic {

inline constexpr std::size_t work_area_limit = 30600;
inline constexpr std::size_t max_record_size = 255;

enum RecordKind : std::uint8_t {
  variable_kind = 0x05,
  line_kind = 0x0F,
  dim_kind = 0x39,
  integer_kind = 0x3A,
  def_fn_kind = 0x3B,
  data_kind = 0x44,
  param_kind = 0x4C,
  line_call_kind = 0x4F,
};

// Byte offsets shared by every record, and by the listed ones.
namespace record {
inline constexpr std::size_t size = 0;
inline constexpr std::size_t kind = 1;
inline constexpr std::size_t key = 2;
inline constexpr std::size_t link = 4;
}  // namespace record

using RecordPos = std::uint16_t;
inline constexpr RecordPos no_record = 0xFFFF;

class WorkArea {
 public:
  void reset();

  // The record being filled at the free position; room for max_record_size bytes.
  std::uint8_t* fill() { return &bytes_[free_]; }
  RecordPos free_position() const { return static_cast<RecordPos>(free_); }

  // Commits the filled record with `kind`; false (nothing changed) when it would
  // move the free position past the limit.
  bool commit(std::uint8_t kind);

  std::uint8_t* at(RecordPos pos) { return &bytes_[pos]; }
  const std::uint8_t* at(RecordPos pos) const { return &bytes_[pos]; }

  // Listed kinds: the first record of the list and the record after `pos`.
  RecordPos first(std::uint8_t kind) const;
  RecordPos next_listed(RecordPos pos) const;
  // Listed kinds: the first record whose key equals `key`.
  RecordPos find(std::uint8_t kind, std::uint16_t key) const;

 private:
  struct List {
    RecordPos head = no_record;
    RecordPos tail = no_record;
  };
  static int list_index(std::uint8_t kind);

  std::array<std::uint8_t, work_area_limit + max_record_size> bytes_{};
  std::size_t free_ = 0;
  std::array<List, 6> lists_{};
};

}  // namespace orvel::basic
