// The handheld simulator against the handheld itself. Goal: the handlers'
// busy-wait loops run at least 50 times faster than on the real machine,
// with the clock tick interrupting them as it does there.
//
// Counters:
//   sim_x   handheld time by the simulator's stated clock per host second
//   real_x  the same loops' time on a real 8088 at 4.77 MHz (a pass of
//           MOV AX,0 / MUL AH / LOOP takes about 95 clock cycles) per host
//           second
#include <benchmark/benchmark.h>

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/machine.h"

namespace {

using kit::handheld::Machine;
using kit::handheld::Registers;

constexpr uint16_t code_segment = 0x3001;
constexpr double real_pass_seconds = 95.0 / 4'772'727.0;

// One busy wait of CX passes with interrupts on, as a handler runs it.
void busy_wait(benchmark::State& state) {
  Machine m;
  m.cpu().load(code_segment, kit::cpu::assemble(R"(
        sti
pass:   mov ax, 0
        mul ah
        loop pass
        retf
)"));
  const auto passes = static_cast<uint16_t>(state.range(0));
  const uint64_t start = m.now();
  uint64_t calls = 0;
  for (auto _ : state) {
    m.far_call(code_segment, 0, Registers{.cx = passes});
    ++calls;
  }
  const double simulated = m.timing().to_seconds(m.now() - start);
  state.counters["sim_x"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["real_x"] =
      benchmark::Counter(static_cast<double>(calls) * passes * real_pass_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(busy_wait)->Arg(3600)->Arg(7200)->Arg(30000);

// The transmitter-ready wait: each inner pass a multiply and a read of the
// USART status, 26 inner passes for each outer one (rate code 7: 384 outer).
void transmitter_ready_wait(benchmark::State& state) {
  Machine m;
  m.cpu().load(code_segment, kit::cpu::assemble(R"(
        sti
        mov al, 04h
        out 0Bh, al
        mov bx, 384
outer:  mov cx, 26
inner:  mov ax, 0
        mul ah
        in al, 11h
        test al, 40h            ; a status bit that never comes
        jnz done
        loop inner
        dec bx
        jnz outer
done:   retf
)"));
  const uint64_t start = m.now();
  uint64_t calls = 0;
  for (auto _ : state) {
    m.far_call(code_segment, 0, {});
    ++calls;
  }
  state.counters["sim_x"] = benchmark::Counter(m.timing().to_seconds(m.now() - start), benchmark::Counter::kIsRate);
  // On the 8088: MOV 4, MUL 70, IN 10, TEST 5, JNZ 4, LOOP 17 clock cycles.
  state.counters["real_x"] =
      benchmark::Counter(static_cast<double>(calls) * 384 * 26 * 110 / 4'772'727.0, benchmark::Counter::kIsRate);
}
BENCHMARK(transmitter_ready_wait);

// The serial line with a partner: 64 characters out and back at rate code 1,
// polled as the handlers poll the USART.
void serial_echo(benchmark::State& state) {
  Machine m;
  m.cpu().load(code_segment, kit::cpu::assemble(R"(
        mov al, 04h
        out 0Bh, al
        mov al, 1
        out 0Ah, al
        mov al, 40h
        out 11h, al
        mov al, 0CEh
        out 11h, al
        mov al, 37h
        out 11h, al
        mov cx, 64
send:   in al, 11h
        test al, 1
        jz send
        mov al, cl
        out 10h, al
recv:   in al, 11h
        test al, 2
        jz recv
        in al, 10h
        loop send
        retf
)"));
  const uint64_t start = m.now();
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      m.serial().wait_for_bytes(m.serial().received().size() + 1);
      m.serial().send({0x55});
    }
    m.far_call(code_segment, 0, {});
  }
  state.counters["sim_x"] =
      benchmark::Counter(m.timing().to_seconds(m.now() - start), benchmark::Counter::kIsRate);
}
BENCHMARK(serial_echo);

}  // namespace
