/*
 * Appends variable-size records to one byte array and chains six of the kinds into lists in commit
 * order, so that a lookup walks one kind only. The caller fills a record in place, then commits
 * it.
 */
#include "converter/basic/work_area.h"

namespace orvel::basic {

void WorkArea::reset() {
  free_ = 0;
  lists_ = {};
}

int WorkArea::list_index(std::uint8_t kind) {
  switch (kind) {
    case dim_kind:
      return 0;
    case integer_kind:
      return 1;
    case def_fn_kind:
      return 2;
    case param_kind:
      return 3;
    case data_kind:
      return 4;
    case line_call_kind:
      return 5;
    default:
      return -1;
  }
}

bool WorkArea::commit(std::uint8_t kind) {
  std::uint8_t* rec = &bytes_[free_];
  std::size_t size = rec[record::size];
  // The free position never passes 30600, so even a 255-byte record was filled inside the array.
  // One that ends exactly at 30600 still fits.
  if (free_ + size > work_area_limit) return false;
  rec[record::kind] = kind;
  int index = list_index(kind);
  if (index >= 0) {
    List& list = lists_[static_cast<std::size_t>(index)];
    // Clears whatever the filler left in the link bytes, since the new record is the tail and 0
    // ends the list.
    put16(rec + record::link, 0);
    if (list.tail == no_record)
      list.head = static_cast<RecordPos>(free_);
    else
      put16(&bytes_[list.tail + record::link], static_cast<std::uint16_t>(free_));
    list.tail = static_cast<RecordPos>(free_);
  }
  free_ += size;
  return true;
}

RecordPos WorkArea::first(std::uint8_t kind) const {
  int index = list_index(kind);
  return index < 0 ? no_record : lists_[static_cast<std::size_t>(index)].head;
}

RecordPos WorkArea::next_listed(RecordPos pos) const {
  std::uint16_t link = get16(&bytes_[pos + record::link]);
  return link == 0 ? no_record : link;
}

RecordPos WorkArea::find(std::uint8_t kind, std::uint16_t key) const {
  for (RecordPos pos = first(kind); pos != no_record; pos = next_listed(pos))
    if (get16(&bytes_[pos + record::key]) == key) return pos;
  return no_record;
}

}  // namespace orvel::basic
