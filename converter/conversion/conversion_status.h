// converter/conversion/conversion_status.h - what a conversion reports while it
// runs. The conversion draws nothing itself: the screen shows these events
// (orvel::ScreenStatus, converter/screen/screen_status.h, the same for an
// unattended and a full-screen run), tests may record them.
//
// Events of one convert_job, in order:
//   conversion_started      once, first
//   table_reset             the table shown from its top, the number of files known
//   converted_count(0)      the count of files converted starts
//   per entry to convert:   entry_started, then entry_converted and converted_count,
//                           or entry_failed
//   output_rows_cleared     ROM only: the output names not needed are cleared
//   conversion_finished     once, last, with the summary lines
#pragma once

#include <string_view>

#include "converter/job/conversion_job.h"

namespace orvel {

class ConversionStatus {
 public:
  virtual ~ConversionStatus() = default;

  // The run's status text: converting (job.run_mode tells a command-file run).
  virtual void conversion_started(const ConversionJob& job) = 0;
  // The table shown from its first entry, and job.component_count files to convert.
  virtual void table_reset(const ConversionJob& job) = 0;
  // The number of files converted so far.
  virtual void converted_count(int count) = 0;
  // Entry `index` is about to be converted: brought into view, where its sizes or its
  // error will stand.
  virtual void entry_started(const ConversionJob& job, int index) = 0;
  // Entry `index` was converted: its row shows its sizes (size_columns).
  virtual void entry_converted(const ConversionJob& job, int index) = 0;
  // Entry `index` failed: its row shows its error message; job.files_failed counts it.
  virtual void entry_failed(const ConversionJob& job, int index) = 0;
  // The rows of the output names from job.output_count on are cleared.
  virtual void output_rows_cleared(const ConversionJob& job) = 0;
  // The conversion is finished: the status text and the summary lines, `failed_line`
  // empty when no file failed; job.paras_used is the space required.
  virtual void conversion_finished(const ConversionJob& job, std::string_view converted_line,
                                   std::string_view failed_line) = 0;
};

}  // namespace orvel
