/*
 * Formats an entry's sizes in hexadecimal: 0x12345 bytes in 0x1235 paragraphs read "012345h
 * 1235h", and a data file's increment follows.
 */
#include "converter/job/size_columns.h"

#include "converter/job/format.h"

namespace orvel {

std::string size_columns(const ComponentEntry& entry) {
  std::string text = format_text("%02x%04xh    %04xh", entry.actual_size >> 16 & 0xFF,
                                 entry.actual_size & 0xFFFF, entry.allocated_paras);
  if (entry.file_type == file_type_data) text += format_text("         %04xh", entry.increment_paras);
  return text;
}

}  // namespace orvel
