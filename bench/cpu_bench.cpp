// The 8088 emulation that the handheld simulator and the DOS program runner
// stand on.  An 8088 executes well under one million instructions a second;
// goals: straight code, tight loops and store-heavy code at 200 million
// instructions a second or more when run in slices of 10000 instructions
// (100 in slices of 100), and an INT or IN served in C++ within 100 ns.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/cpu/cpu.h"

namespace {

using kit::cpu::Cpu;
using kit::cpu::Reg;

constexpr uint16_t code_seg = 0x1000;

void start(Cpu& cpu, const std::vector<uint8_t>& code) {
  cpu.load(code_seg, code);
  cpu.set(Reg::cs, code_seg);
  cpu.set(Reg::ip, 0);
}

void straight_code(benchmark::State& state) {
  Cpu cpu;
  // again: inc ax / add bx, ax / loop again / jmp again
  start(cpu, {0x40, 0x01, 0xC3, 0xE2, 0xFB, 0xEB, 0xF9});
  const auto slice = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) cpu.run(slice);
  state.SetItemsProcessed(static_cast<int64_t>(cpu.instructions()));
}
BENCHMARK(straight_code)->Arg(100)->Arg(10000);

void store_heavy_code(benchmark::State& state) {
  Cpu cpu;
  cpu.set(Reg::ds, 0x2000);
  // again: mov [bx], ax / add bx, 2 / and bh, 3 / mov [bx+si+10h], al / jmp again
  start(cpu, {0x89, 0x07, 0x83, 0xC3, 0x02, 0x80, 0xE7, 0x03, 0x88, 0x40, 0x10, 0xEB, 0xF3});
  const auto slice = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) cpu.run(slice);
  state.SetItemsProcessed(static_cast<int64_t>(cpu.instructions()));
}
BENCHMARK(store_heavy_code)->Arg(100)->Arg(10000);

void interrupt_served_in_cpp(benchmark::State& state) {
  Cpu cpu;
  // again: int 21h / jmp again
  start(cpu, {0xCD, 0x21, 0xEB, 0xFC});
  cpu.on_interrupt(0x21, [](Cpu& c, uint8_t) { c.set(Reg::dx, static_cast<uint16_t>(c.get(Reg::dx) + 1)); });
  for (auto _ : state) cpu.run(2000);
  state.SetItemsProcessed(static_cast<int64_t>(cpu.instructions() / 2));
}
BENCHMARK(interrupt_served_in_cpp);

void port_read_served_in_cpp(benchmark::State& state) {
  Cpu cpu;
  // again: in al, 60h / jmp again
  start(cpu, {0xE4, 0x60, 0xEB, 0xFC});
  cpu.on_port_in([](Cpu&, uint16_t port, unsigned) -> uint16_t { return port; });
  for (auto _ : state) cpu.run(2000);
  state.SetItemsProcessed(static_cast<int64_t>(cpu.instructions() / 2));
}
BENCHMARK(port_read_served_in_cpp);

}  // namespace
