// The handheld simulator against the handheld itself. Goals: the handlers'
// busy-wait loops run at least 1000 times faster than on a real 8088 at
// 4.77 MHz (real_x), with the clock tick interrupting them as it does there;
// a session with the serial handler runs at least 300 times faster than the
// handheld's clock (sim_x).
//
// Counters:
//   sim_x   handheld time by the simulator's stated clock per host second
//   real_x  the same loops' time on a real 8088 at 4.77 MHz (a pass of
//           MOV AX,0 / MUL AH / LOOP takes about 95 clock cycles) per host
//           second
#include <benchmark/benchmark.h>

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/handler_client.h"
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

// A session with the serial handler (HNSP.EXE) at rate code 1: the partner
// sends a message of 64 bytes that the handheld reads in two pieces, then
// the handheld writes 64 bytes back; again and again, with no idle time.
void serial_handler_session(benchmark::State& state) {
  Machine m;
  const std::vector<uint8_t> image = kit::handheld::exe_load_module(kit::handheld::read_binary_file(KIT_BIN_DIR "/HNSP.EXE"));
  kit::handheld::HandlerClient sp(m, m.os().install_file("HNSP", 'H', image), 1);
  if (sp.open().status != 0) state.SkipWithError("the handler did not open");
  std::vector<uint8_t> message(64);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>('A' + i % 26);
  const uint64_t start = m.now();
  uint64_t bytes = 0;
  for (auto _ : state) {
    m.serial().wait_until_listening();
    m.serial().send(message);
    const auto first = sp.read(32);
    const auto rest = sp.read(64);
    if (first.count + rest.count != message.size()) state.SkipWithError("the message did not come whole");
    if (sp.write(message).registers.cx != message.size()) state.SkipWithError("the write did not go whole");
    bytes += 2 * message.size();
  }
  state.counters["sim_x"] = benchmark::Counter(m.timing().to_seconds(m.now() - start), benchmark::Counter::kIsRate);
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(serial_handler_session)->MinTime(2.0);

}  // namespace
