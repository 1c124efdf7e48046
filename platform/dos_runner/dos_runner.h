#pragma once
// Runs an MS-DOS program on the emulated 8088: loads the EXE, builds its PSP
// with the command tail, serves the DOS services the kit's programs use and
// hands int 10h to a video BIOS model.
//
// Served: int 21h AH=40h (write to handle 1 or 2) and AH=4Ch (exit with a
// code); int 10h through the VideoBios.  Any other interrupt, DOS function,
// handle or I/O port ends the run with NotServed, naming what was asked and
// where; a program that runs past its instruction limit ends with a
// DosRunError, an emulation fault with cpu::CpuFault.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_runner/video_bios.h"

namespace kit::dos {

class DosRunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DosRunOptions {
  uint64_t instruction_limit = 50'000'000;
  std::string program_path = "C:\\PROGRAM.EXE";  // shown in the environment block
  // Receives every write to handle 1 or 2 as it happens; without it the
  // bytes are collected in the result.
  std::function<void(uint16_t handle, std::string_view bytes)> on_write;
};

struct DosRunResult {
  int exit_code = 0;
  std::string standard_output;  // collected when there is no on_write
  std::string standard_error;
  uint64_t instructions = 0;
};

// Where the runner places things in the 1 MB.
namespace layout {
inline constexpr uint16_t environment_seg = 0x0F00;
inline constexpr uint16_t psp_seg = 0x1000;
inline constexpr uint16_t load_seg = psp_seg + 0x10;
inline constexpr uint16_t memory_top_seg = 0xA000;  // end of conventional memory
}  // namespace layout

// The longest command tail DOS passes: 127 bytes in the PSP, the CR included.
inline constexpr size_t max_command_tail = 126;

// The command tail DOS builds from arguments: each one after a blank.
std::string command_tail_for(std::span<const std::string> arguments);

// Runs the program in `exe` with `command_tail` (the text after the program
// name, as DOS stores it at PSP:81h, without the CR) until it exits.  Throws
// BadExe for a file DOS would not load, DosRunError for a command tail that
// does not fit the PSP or a program too big for the memory.
DosRunResult run_dos_program(std::span<const uint8_t> exe, std::string_view command_tail, VideoBios& video_bios,
                             const DosRunOptions& options = {});

}  // namespace kit::dos
