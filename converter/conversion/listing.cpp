/*
 * Builds the text of the conversion listing from the job and writes it to disk under a temporary
 * name. write_listing creates the file and takes the whole text from listing_text, which lays out
 * the output names, the MDS kind, a row for each entry in use and the summary lines. The counts,
 * paras_used and the entries' results are formatted as they stand, so they must be final before
 * the call.
 */
#include "converter/conversion/listing.h"

#include "converter/job/error_table.h"
#include "converter/job/fatal_exit.h"
#include "converter/job/format.h"
#include "converter/job/names.h"
#include "converter/job/size_columns.h"

namespace orvel {
namespace {

// Passed to format_text as the format itself, so a percent sign added here would be taken for a
// conversion.
constexpr std::string_view heading =
    "Development System   Handheld    File       Actual   Allocated      Size\n"
    "    File Name        File Name   Type     Size(byte) Size(para) Increment(para)\n";

// One entry's line with its CR LF, appended to the listing.
void add_entry_line(std::string& text, const ComponentEntry& entry) {
  append_left_aligned(text, entry.dev_name.view(), dev_name_max);
  text += "   ";
  append_left_aligned(text, entry.handheld_name.view(), handheld_name_max);
  text.append(8, ' ');
  text += entry.file_type != file_type_none ? entry.file_type : ' ';
  text.append(8, ' ');
  // An entry not attempted has neither sizes nor an error, so its row ends in blanks after the
  // type.
  if (entry.attempted != 0) {
    if (entry.error_code == errors::none) text += size_columns(entry);
    else text += error_message(entry.error_code);
  }
  text += "\r\n";
}

}  // namespace

std::string converted_summary(const ConversionJob& job) {
  return format_text("%d component file%s converted to %d output file%s.\n", job.files_converted,
                     plural(job.files_converted), job.output_count, plural(job.output_count));
}

std::string failed_summary(const ConversionJob& job) {
  return format_text("%d component file%s failed to convert.\n", job.files_failed, plural(job.files_failed));
}

std::string listing_text(const ConversionJob& job) {
  std::string text = format_text("Output file%s: %s\n", plural(job.output_count), job.output_names[0]);
  if (job.mds_kind == MdsKind::rom) {
    for (int k = 1; k < job.output_count && k < output_file_max; ++k)
      text += format_text("              %s\n", job.output_names[k]);
    text += format_text("\nROM MDS file\nDirectory %d (%d KB)\n", job.directory_number, job.rom_size_kb);
  } else {
    text += format_text("\nRAM MDS file\n");
  }
  text += format_text("\n");
  text += format_text(heading);
  text += format_text("%s\n", std::string(79, '-'));
  text.reserve(text.size() + static_cast<std::size_t>(job.component_count) * 80 + 200);
  for (int index = 0; index < job.component_count; ++index) {
    const ComponentEntry& entry = job.components[index];
    if (entry.in_use()) add_entry_line(text, entry);
  }
  text += format_text("\n\n") + converted_summary(job);
  if (job.files_failed != 0) text += failed_summary(job);
  // Rounded up to units of 16 paragraphs, the last hex digit being a literal 0: 123h paragraphs
  // give (291 + 15) / 16 = 19 = 13h, shown as 00130h.
  text += format_text("Space required in handheld: %04x0h paragraphs.\n", (job.paras_used + 15) / 16);
  return text;
}

void write_listing(ConversionJob& job) {
  const std::string temporary = build_name(job.output_names[0].view(), Extension::temp_listing);
  platform::dos().remove(temporary);
  auto handle = platform::dos().create(temporary);
  if (!handle) fatal_error(job, errors::unable_to_create_file, temporary);
  const std::string text = listing_text(job);
  const bool written = platform::dos().write(*handle, text);
  // The close stands first so that it runs even after a failed write; a failed close is reported
  // as a write error too.
  if (!platform::dos().close(*handle) || !written) fatal_error(job, errors::write_failed);
}

}  // namespace orvel
