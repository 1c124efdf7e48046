/*
 * Checks the exact column text for program, data and BASIC entries, including zeros and the
 * largest values. The non-data rows carry a nonzero increment to show that it is left out.
 */
#include "converter/job/size_columns.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(SizeColumns, ActualAllocatedAndForDataTheIncrement) {
  struct Case {
    char type;
    std::uint32_t actual;
    std::uint16_t allocated, increment;
    std::string_view text;
  };
  // 70000 is 0x11170, shown as the byte 01 followed by the word 1170.
  const Case cases[] = {
      {file_type_program, 70000, 0x1117, 9, "011170h    1117h"},
      {file_type_data, 0, 0, 0, "000000h    0000h         0000h"},
      {file_type_data, 0xFFFFFFFF, 0xFFFF, 0xABCD, "FFFFFFh    FFFFh         ABCDh"},  // bits 24-31 not shown
      {file_type_basic, 0x2A, 3, 0x7E, "00002Ah    0003h"},
  };
  for (const auto& c : cases) {
    ComponentEntry entry;
    entry.file_type = c.type;
    entry.actual_size = c.actual;
    entry.allocated_paras = c.allocated;
    entry.increment_paras = c.increment;
    EXPECT_EQ(size_columns(entry).view(), c.text) << c.text;
  }
}

}  // namespace
}  // namespace orvel
