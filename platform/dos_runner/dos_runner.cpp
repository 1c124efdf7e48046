/*
 * Runs one DOS program from load to exit on an emulated CPU. run_dos_program checks the command
 * tail and parses the EXE, then writes the environment, PSP and relocated image into emulated
 * memory, sets the start registers and installs the interrupt and port handlers before the CPU
 * runs. While it runs, DosServices fills the shared result and notes whether the program exited;
 * requests without a handler are thrown out of the run as NotServed. Only a run that reached the
 * exit function returns a result.
 */
#include "platform/dos_runner/dos_runner.h"

#include <cstdio>

#include "platform/cpu/cpu.h"
#include "platform/dos_runner/exe_file.h"

namespace kit::dos {

using cpu::Cpu;
using cpu::Reg;
using cpu::Reg8;
using cpu::SegOff;

namespace {

constexpr uint8_t dos_vector = 0x21;
constexpr uint8_t video_vector = 0x10;
constexpr uint8_t dos_write = 0x40;
constexpr uint8_t dos_exit = 0x4C;
constexpr uint16_t stdout_handle = 1;
constexpr uint16_t stderr_handle = 2;

// PSP fields the runner fills in.
constexpr uint16_t psp_terminate = 0x00;    // int 20h
constexpr uint16_t psp_memory_top = 0x02;   // first segment beyond the program's memory
constexpr uint16_t psp_environment = 0x2C;  // segment of the environment block
constexpr uint16_t psp_dos_call = 0x50;     // int 21h, retf
constexpr uint16_t psp_tail_length = 0x80;
constexpr uint16_t psp_tail_text = 0x81;

// "at CS:IP 1010:0004" for the instruction before IP (the INT just served).
std::string called_from(const Cpu& cpu, unsigned int_length) {
  char text[32];
  // The subtraction is cut back to 16 bits because IP is an offset that wraps within its segment.
  // After a two-byte INT at 1010:0000, IP is 0002h and the text shows 0000.
  std::snprintf(text, sizeof text, " at CS:IP %04X:%04X", cpu.get(Reg::cs),
                static_cast<unsigned>(static_cast<uint16_t>(cpu.get(Reg::ip) - int_length)));
  return text;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

void write_bytes(Cpu& cpu, SegOff at, std::string_view text) {
  cpu.write_bytes(at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// An empty environment followed by the program's path, as DOS 3 leaves it.
void build_environment(Cpu& cpu, const std::string& program_path) {
  // The length is given because the literal contains NULs. Two zero bytes end the empty
  // environment and the word 0001h counts the strings that follow, so the path starts at offset 4.
  std::string block("\0\0\1\0", 4);
  block += program_path;
  block += '\0';
  write_bytes(cpu, SegOff{layout::environment_seg, 0}, block);
}

void build_psp(Cpu& cpu, std::string_view command_tail) {
  const uint16_t psp = layout::psp_seg;
  // Clears the whole 256-byte PSP, so it has to come before the fields are written.
  cpu.write_bytes(SegOff{psp, 0}, std::vector<uint8_t>(0x100, 0));
  // Stored low byte first, this word becomes the bytes CD 20, the INT 20h instruction.
  cpu.write16(SegOff{psp, psp_terminate}, 0x20CD);
  cpu.write16(SegOff{psp, psp_memory_top}, layout::memory_top_seg);
  cpu.write16(SegOff{psp, psp_environment}, layout::environment_seg);
  const uint8_t dos_call[] = {0xCD, 0x21, 0xCB};
  cpu.write_bytes(SegOff{psp, psp_dos_call}, dos_call);
  cpu.write8(SegOff{psp, psp_tail_length}, static_cast<uint8_t>(command_tail.size()));
  write_bytes(cpu, SegOff{psp, psp_tail_text}, command_tail);
  // With the longest tail of 126 characters the CR lands at 81h + 7Eh = FFh, the last byte of the
  // PSP. A longer one would spill into the program image, which is why run_dos_program checks the
  // size first.
  cpu.write8(SegOff{psp, static_cast<uint16_t>(psp_tail_text + command_tail.size())}, '\r');
}

void load_program(Cpu& cpu, const ExeFile& exe) {
  const uint16_t load = layout::load_seg;
  // Rounds up to whole paragraphs: a 100-byte image takes 7.
  const size_t image_paragraphs = (exe.image.size() + 15) / 16;
  // From 1010h to A000h there are 8FF0h paragraphs. The sum is done in size_t, so a minimum of
  // FFFFh is refused instead of wrapping to a small number.
  if (image_paragraphs + exe.header.min_extra_paragraphs > size_t{layout::memory_top_seg} - load) {
    throw DosRunError("the program needs more memory than there is (" + std::to_string(image_paragraphs) +
                      " paragraphs of image and at least " + std::to_string(exe.header.min_extra_paragraphs) +
                      " more)");
  }
  cpu.load(load, exe.image);
  // Relocation patches words already in memory, so the image must be loaded first. A word of 0000h
  // becomes 1010h, the segment where the image really starts.
  for (const Relocation& r : exe.relocations) {
    const SegOff at{static_cast<uint16_t>(load + r.seg), r.off};
    cpu.write16(at, static_cast<uint16_t>(cpu.read16(at) + load));
  }
  // Segment sums wrap at 16 bits, as header values may count backwards: FFF0h + 1010h gives 1000h,
  // the PSP segment.
  cpu.set(Reg::cs, static_cast<uint16_t>(load + exe.header.initial_cs));
  cpu.set(Reg::ip, exe.header.initial_ip);
  cpu.set(Reg::ss, static_cast<uint16_t>(load + exe.header.initial_ss));
  cpu.set(Reg::sp, exe.header.initial_sp);
  cpu.set(Reg::ds, layout::psp_seg);
  cpu.set(Reg::es, layout::psp_seg);
  cpu.set(Reg::ax, 0);  // both drive letters of the first FCBs are valid
  cpu.set_flag(cpu::Flag::interrupt, true);
}

// Holds references only, so the result and options must outlive the run. exited tells a proper
// exit apart from other reasons for the CPU to stop, such as HLT.
struct DosServices {
  DosRunResult& result;
  const DosRunOptions& options;
  bool exited = false;

  void serve(Cpu& cpu) {
    const uint8_t function = cpu.get(Reg8::ah);
    switch (function) {
      case dos_write:
        write(cpu);
        break;
      case dos_exit:
        result.exit_code = cpu.get(Reg8::al);
        exited = true;
        cpu.request_stop();
        break;
      default:
        throw NotServed("DOS function " + hex(function, 2) + " (int 21h) is not served" + called_from(cpu, 2));
    }
  }

  void write(Cpu& cpu) {
    const uint16_t handle = cpu.get(Reg::bx);
    if (handle != stdout_handle && handle != stderr_handle) {
      throw NotServed("DOS write to handle " + std::to_string(handle) + " is not served" + called_from(cpu, 2));
    }
    const uint16_t count = cpu.get(Reg::cx);
    const auto bytes = cpu.read_bytes(SegOff{cpu.get(Reg::ds), cpu.get(Reg::dx)}, count);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (options.on_write) {
      options.on_write(handle, text);
    } else {
      (handle == stdout_handle ? result.standard_output : result.standard_error).append(text);
    }
    // AX equal to the requested count with carry clear is how DOS reports a complete write;
    // programs compare AX with CX to detect a full disk.
    cpu.set(Reg::ax, count);
    cpu.set_flag(cpu::Flag::carry, false);
  }
};

}  // namespace

std::string command_tail_for(std::span<const std::string> arguments) {
  std::string tail;
  // Arguments are not quoted, so one containing a blank reads as two to the program. The length is
  // not limited here; run_dos_program refuses a tail that is too long.
  for (const std::string& argument : arguments) tail += " " + argument;
  return tail;
}

DosRunResult run_dos_program(std::span<const uint8_t> exe_bytes, std::string_view command_tail,
                             VideoBios& video_bios, const DosRunOptions& options) {
  if (command_tail.size() > max_command_tail) {
    throw DosRunError("the command tail has " + std::to_string(command_tail.size()) + " characters; DOS passes at most " +
                      std::to_string(max_command_tail));
  }
  // Programs take the first CR as the end of the tail, so one inside would cut the text short.
  if (command_tail.find('\r') != std::string_view::npos) {
    throw DosRunError("the command tail must not contain a carriage return");
  }
  const ExeFile exe = read_exe(exe_bytes);

  Cpu cpu;
  build_environment(cpu, options.program_path);
  build_psp(cpu, command_tail);
  load_program(cpu, exe);

  DosRunResult result;
  DosServices dos{result, options};
  cpu.on_interrupt(dos_vector, [&](Cpu& c, uint8_t) { dos.serve(c); });
  cpu.on_interrupt(video_vector, [&](Cpu& c, uint8_t) { video_bios.serve(c); });
  cpu.on_other_interrupt([](Cpu& c, uint8_t vector) {
    // An INT with a vector operand is two bytes long, so 2 leads back to it; the port handlers
    // pass 0 and show IP as it stands.
    throw NotServed("interrupt " + hex(vector, 2) + " is not served" + called_from(c, 2));
  });
  cpu.on_port_in([](Cpu& c, uint16_t port, unsigned) -> uint16_t {
    throw NotServed("input from port " + hex(port, 4) + " is not served" + called_from(c, 0));
  });
  cpu.on_port_out([](Cpu& c, uint16_t port, unsigned, uint16_t) {
    throw NotServed("output to port " + hex(port, 4) + " is not served" + called_from(c, 0));
  });

  const cpu::RunResult run = cpu.run(options.instruction_limit);
  result.instructions = run.executed;
  // The exit flag is tested before the stop reason, so a program that did exit is not reported as
  // having run out of instructions.
  if (!dos.exited) {
    if (run.reason == cpu::StopReason::budget) {
      throw DosRunError("the program did not exit within " + std::to_string(options.instruction_limit) +
                        " instructions");
    }
    throw DosRunError("the program stopped without exiting" + called_from(cpu, 0));
  }
  return result;
}

}  // namespace kit::dos
