// converter/job/conversion_job.h - the one description of a conversion that every
// part of the converter reads and writes.
//
//   ComponentEntry           one component file (fields and widths of the table record)
//   ConversionJob            MDS kind, ROM geometry, output names, counters, the table
//                            of 127 entries and the clean-up registry of the fatal exit
//   init_job(job, mode)      the start-up state of a job
//   clear_entry(job, i)      empties entry i (component_count is left alone: while the
//                            table is edited it counts rows, used or empty)
//   recount_components(job)  component_count = index of the last entry in use + 1
//   component_file_limit     files one MDS may hold: directory_bytes / 16 - 1
//   directory_bytes_for_rom  512 for 32/64 KB, 1024 for 96/128 KB
//   ram_space_paras          handheld RAM space: ram_units * 8192 - 160 - dir / 16
//   paragraphs_for(bytes)    the 16-byte paragraphs that hold `bytes`
//
// CleanupRegistry holds what the fatal exit must close; the names it deletes are the
// job's own (temp_output_names, output_names, the type B entries' dev_name), so the
// code that creates a file only has to record its handle or flag here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/job/fixed_text.h"
#include "formats/mds_layout.h"
#include "platform/dos.h"

namespace orvel {

inline constexpr int component_table_size = 127;
inline constexpr int dev_name_max = mds::kDevNameMax;  // development system file name
inline constexpr int handheld_name_max = 4;
inline constexpr int output_name_max = 24;     // 20 characters, a dot and an extension
inline constexpr int base_name_max = 20;       // command file name, MDS base name
inline constexpr int output_file_max = 4;
inline constexpr int command_line_name_max = 25;  // characters of the argument looked at
inline constexpr int paragraph_bytes = mds::kParagraphBytes;
using mds::paragraphs_for;

// File types are stored as their letters; 0 while no type is set.
inline constexpr char file_type_none = 0;
inline constexpr char file_type_program = mds::kFileTypeProgram;
inline constexpr char file_type_handler = mds::kFileTypeHandler;
inline constexpr char file_type_data = mds::kFileTypeData;
inline constexpr char file_type_basic = mds::kFileTypeBasic;

struct ComponentEntry {
  FixedText<dev_name_max> dev_name;            // 21 bytes
  FixedText<handheld_name_max> handheld_name;  // 5 bytes, NUL-padded
  char file_type = file_type_none;
  std::int16_t dev_name_length = 0;            // 0: entry not in use
  std::int16_t error_code = -1;                // -1: no error
  std::uint16_t attempted = 0;
  std::uint16_t allocated_paras = 0;
  std::uint16_t increment_paras = 0;
  std::uint16_t data_sum = 0;
  std::uint32_t actual_size = 0;

  bool in_use() const { return dev_name_length != 0; }
  // Sets dev_name (cut at 20 characters) and dev_name_length together.
  void set_dev_name(std::string_view name) {
    dev_name.assign(name);
    dev_name_length = static_cast<std::int16_t>(dev_name.size());
  }
};

static_assert(sizeof(FixedText<dev_name_max>) == 21 && sizeof(FixedText<handheld_name_max>) == 5);

enum class MdsKind : std::uint8_t { ram, rom };
enum class RunMode : std::uint8_t { interactive, command_file };

struct CleanupRegistry {
  std::optional<platform::Handle> component_input;  // the component being converted
  std::optional<platform::Handle> output_file;      // the temporary output file in use
  bool rom_temp_files_created = false;              // NAME.MDR and NAME.IMP exist
  std::optional<platform::Handle> rom_directory_file;  // NAME.MDR
  std::optional<platform::Handle> rom_image_file;      // NAME.IMP
  // NAME.BHT of the BASIC component being compiled and carried; it lives only
  // while that component is converted.
  std::string compiled_program;
};

struct ConversionJob {
  MdsKind mds_kind = MdsKind::ram;
  RunMode run_mode = RunMode::interactive;
  std::uint16_t rom_size_kb = 0;
  std::uint16_t directory_number = 1;
  std::uint16_t ram_units = 2;
  std::uint16_t directory_bytes = 2048;
  std::array<FixedText<output_name_max>, output_file_max> output_names{};
  std::array<FixedText<output_name_max>, output_file_max> temp_output_names{};
  // The name typed on the command line (after the "@" in command-file mode); the
  // command file written after an interactive run is named after it.
  FixedText<command_line_name_max> command_line_name;
  std::array<ComponentEntry, component_table_size> components{};
  int component_count = 0;
  std::uint16_t paras_used = 0;
  std::uint16_t data_start_paras = 0;
  int output_count = 0;
  int files_converted = 0;
  int files_failed = 0;
  std::vector<int> conversion_order;  // table indexes, at most 127
  CleanupRegistry cleanup;
};

void init_job(ConversionJob& job, RunMode mode);
void clear_entry(ConversionJob& job, int index);
void recount_components(ConversionJob& job);
int component_file_limit(const ConversionJob& job);
std::uint16_t directory_bytes_for_rom(int rom_size_kb);
int ram_space_paras(const ConversionJob& job);

}  // namespace orvel
