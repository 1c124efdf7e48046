#include "platform/dos_runner/dos_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/cpu/test_assembler.h"
#include "platform/dos_runner/exe_file.h"

namespace kit::dos {
namespace {

// A DOS program built from `body` with the kit's EXE header macro.
std::vector<uint8_t> dos_exe(const std::string& body) {
  return cpu::assemble("%include \"mz_header.inc\"\nstart:\n" + body + "\nmz_header start, 256\n");
}

DosRunResult run(const std::vector<uint8_t>& exe, std::string_view tail = "") {
  VideoBios bios(Machine::plain_pc);
  return run_dos_program(exe, tail, bios);
}

TEST(DosRunner, PassesTheCommandTailAndServesWritesAndExit) {
  // Echoes its command tail to standard output, then "E" to standard error.
  const auto exe = dos_exe(R"(
        mov ah, 40h
        mov bx, 1
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        int 21h
        push cs
        pop ds
        mov ah, 40h
        mov bx, 2
        mov cx, 1
        mov dx, letter
        int 21h
        mov ax, 4C03h
        int 21h
letter: db 'E'
)");
  const DosRunResult r = run(exe, " /r  x\tY");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.standard_output, " /r  x\tY");
  EXPECT_EQ(r.standard_error, "E");
  EXPECT_EQ(r.instructions, 15u);

  std::vector<std::pair<uint16_t, std::string>> writes;
  DosRunOptions streaming;
  streaming.on_write = [&](uint16_t handle, std::string_view bytes) { writes.emplace_back(handle, bytes); };
  VideoBios bios(Machine::plain_pc);
  const DosRunResult streamed = run_dos_program(exe, " A", bios, streaming);
  EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, std::string>>{{1, " A"}, {2, "E"}}));
  EXPECT_EQ(streamed.standard_output + streamed.standard_error, "");
  EXPECT_EQ(command_tail_for(std::vector<std::string>{"/R", "two"}), " /R two");
}

TEST(DosRunner, StartsTheProgramAsDosDoes) {
  // Exit code: 1 when DS = ES = PSP, the tail ends with CR, SS:SP is the
  // stack of the header and the PSP points at the environment.
  const auto exe = dos_exe(R"(
        mov al, 0
        mov bx, ds
        mov cx, es
        cmp bx, cx
        jne done
        mov bx, cs
        sub bx, 10h
        cmp bx, cx
        jne done
        mov bl, [80h]
        xor bh, bh
        cmp byte [81h + bx], 0Dh
        jne done
        cmp sp, 256
        jne done
        mov es, [2Ch]
        cmp byte [es:4], 'C'
        jne done
        mov al, 1
done:   mov ah, 4Ch
        int 21h
)");
  EXPECT_EQ(run(exe, " abc").exit_code, 1);
}

TEST(DosRunner, AppliesRelocations) {
  // The word at image offset 1 (the operand of the first MOV) is a segment
  // relative to the image; with a relocation entry it becomes absolute.
  auto exe = dos_exe(R"(
        mov ax, 0
        mov ds, ax
        mov ah, 40h
        mov bx, 1
        mov cx, 2
        mov dx, text
        int 21h
        mov ax, 4C00h
        int 21h
text:   db 'ok'
)");
  exe[6] = 1;     // one relocation entry, at 1Ch:
  exe[0x1C] = 1;  // offset 1, segment 0
  EXPECT_EQ(run(exe).standard_output, "ok");
}

TEST(DosRunner, StopsAtWhatItDoesNotServe) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"mov ah, 09h\nint 21h", "DOS function 09h (int 21h) is not served at CS:IP 1010:0002"},
      {"mov ah, 40h\nmov bx, 4\nint 21h", "DOS write to handle 4 is not served"},
      {"int 16h", "interrupt 16h is not served at CS:IP 1010:0000"},
      {"mov ax, 0E41h\nint 10h", "video BIOS function 0Eh (int 10h, AX=0E41h) is not served"},
      {"in al, 60h", "input from port 0060h is not served"},
      {"out 20h, al", "output to port 0020h is not served"},
      {"jmp start", "the program did not exit within 50000000 instructions"},
      {"hlt", "the program stopped without exiting"},
  };
  for (const Case& c : cases) {
    const auto exe = dos_exe(c.body);
    EXPECT_THAT([&] { run(exe); }, testing::ThrowsMessage<std::exception>(testing::HasSubstr(c.message))) << c.body;
  }
}

TEST(DosRunner, RefusesWhatDosWouldNotStart) {
  const auto exe = dos_exe("mov ax, 4C00h\nint 21h");
  EXPECT_THROW(run(exe, std::string(max_command_tail + 1, 'x')), DosRunError);
  EXPECT_EQ(run(exe, std::string(max_command_tail, 'x')).exit_code, 0);
  EXPECT_THROW(run(exe, " a\rb"), DosRunError);

  auto greedy = exe;
  greedy[0x0A] = greedy[0x0B] = 0xFF;  // minimum allocation FFFFh paragraphs
  EXPECT_THROW(run(greedy), DosRunError);

  auto spoiled = exe;
  spoiled[1] = 'X';
  EXPECT_THROW(run(spoiled), BadExe);
}

}  // namespace
}  // namespace kit::dos
