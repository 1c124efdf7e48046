// The converter reads and writes its files in 128- and 512-byte pieces and formats
// every line it writes; these are the costs of that traffic on the host.
// Goals: 1 MiB through the DOS services in 128-byte pieces within 5 ms each way;
// a listing line formatted within 1 microsecond.
#include <benchmark/benchmark.h>

#include <vector>

#include "converter/job/format.h"
#include "platform/host_dos.h"
#include "platform/scratch_folder.h"

namespace {

constexpr std::size_t file_bytes = 1 << 20;

void write_in_pieces(benchmark::State& state) {
  platform::ScratchFolder folder;
  platform::HostDos dos;
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  std::vector<char> data(piece, 'x');
  for (auto _ : state) {
    auto handle = dos.create("BENCH.%%%");
    for (std::size_t done = 0; done < file_bytes; done += piece) dos.write(*handle, data.data(), piece);
    dos.close(*handle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}
BENCHMARK(write_in_pieces)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

void read_in_pieces(benchmark::State& state) {
  platform::ScratchFolder folder;
  platform::HostDos dos;
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  std::vector<char> data(piece, 'x');
  auto out = dos.create("BENCH.MDS");
  for (std::size_t done = 0; done < file_bytes; done += piece) dos.write(*out, data.data(), piece);
  dos.close(*out);
  for (auto _ : state) {
    auto handle = dos.open("bench.mds", platform::Access::read);
    while (dos.read(*handle, data.data(), piece).value_or(0) == piece) {
    }
    dos.close(*handle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}
BENCHMARK(read_in_pieces)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

void format_listing_line(benchmark::State& state) {
  for (auto _ : state) {
    std::string line = orvel::format_text("%-20s %s  %c  %02x%04xh    %04xh         %04xh\n", "C:\\WORK\\PRICES.DAT",
                                          "PRCS", 'D', 0x01, 0x86A0, 0x0040, 0x0010);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(format_listing_line);

}  // namespace
