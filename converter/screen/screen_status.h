// converter/screen/screen_status.h - the conversion's progress on the converter's
// screen, for an unattended and a full-screen run alike: the status text at row 1,
// the counts at column 47 of rows 2 and 3, each entry's sizes or error in its table
// row, and the summary lines above the key labels.
#pragma once

#include "converter/conversion/conversion_status.h"

namespace orvel {

class ScreenStatus : public ConversionStatus {
 public:
  void conversion_started(const ConversionJob& job) override;
  void table_reset(const ConversionJob& job) override;
  void converted_count(int count) override;
  void entry_started(const ConversionJob& job, int index) override;
  void entry_converted(const ConversionJob& job, int index) override;
  void entry_failed(const ConversionJob& job, int index) override;
  void output_rows_cleared(const ConversionJob& job) override;
  void conversion_finished(const ConversionJob& job, std::string_view converted_line,
                           std::string_view failed_line) override;
};

}  // namespace orvel
