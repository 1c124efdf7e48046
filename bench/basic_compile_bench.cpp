// A whole BASIC compilation of a program that fills most of the compiler's work area
// (about 2800 lines, 220 variables, 280 data statements: some 28,000 of its 30,600
// bytes). Goal: under 2 ms of CPU per compilation, and no allocation: the
// "allocations" counter counts every operator new during the compilations in
// memory (the in-memory files have their storage reserved beforehand); on disk the
// host file services add theirs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "converter/basic/compile.h"
#include "converter/basic/memory_dos.h"
#include "formats/basic_listing.h"
#include "platform/host_dos.h"
#include "platform/scratch_folder.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

constexpr int line_count = 2800;
constexpr int variable_count = 200;
constexpr int array_count = 20;

std::string name(const char* prefix, int n) {
  std::string digits = std::to_string(n);
  return prefix + std::string(3 - digits.size(), '0') + digits;
}

std::vector<std::uint8_t> full_program() {
  std::string listing = "1 key:39";
  for (int a = 0; a < array_count; ++a)
    listing +=
        std::string(a ? " ," : "") + " var:" + name("A", a) + " ( int:" + std::to_string(10 + a) + " )";
  listing += "\n2 key:3A var:V000 , var:V001\n";
  for (int i = 0; i < line_count; ++i) {
    int number = 10 + 10 * i;
    std::string v = " var:" + name("V", i % variable_count),
                w = " var:" + name("V", (i * 7 + 3) % variable_count);
    listing += std::to_string(number);
    if (i % 10 == 0) {
      listing +=
          " key:44 data:\"1,2,3\" dataref:" + std::to_string(i + 10 < line_count ? number + 100 : number);
    } else if (i % 10 == 1) {
      listing +=
          " key:37" + v + " = int:1 key:7A key:30 ref:" + std::to_string(10 + 10 * ((i * 13) % line_count));
    } else if (i % 10 == 2) {
      listing += " key:3C str:\"TOTAL &41\" ," + v + " , var:" + name("A", i % array_count) + " ( int:2 )";
    } else {
      listing += " key:30" + v + " =" + w + " op:1A fn:1A ( int:" + std::to_string(i) + " )";
    }
    listing += "\n";
  }
  listing += "variables\n";
  for (int v = 0; v < variable_count; ++v) listing += name("V", v) + " 00\n";
  for (int a = 0; a < array_count; ++a) listing += name("A", a) + " 00\n";
  bastok::BuildResult built = bastok::build_program(listing);
  if (!built.error.empty()) std::abort();
  return built.bytes;
}

void compile_in_memory(benchmark::State& state) {
  orvel::basic::MemoryDos dos;
  dos.put_file("FULL.BAS", full_program());
  platform::ScopedDos in_use(dos);
  long before = allocations;
  counting = true;
  for (auto _ : state) {
    if (orvel::basic::compile("FULL.BAS", "FULL") != orvel::basic::CompileResult::success) std::abort();
  }
  counting = false;
  state.counters["allocations"] = static_cast<double>(allocations - before);
  state.counters["program_bytes"] = static_cast<double>(dos.file("FULL.BHT")->size());
}
BENCHMARK(compile_in_memory)->Unit(benchmark::kMillisecond);

void compile_on_disk(benchmark::State& state) {
  platform::ScratchFolder folder;
  platform::HostDos dos;
  platform::ScopedDos in_use(dos);
  auto bytes = full_program();
  auto handle = dos.create("FULL.BAS");
  dos.write(*handle, bytes.data(), bytes.size());
  dos.close(*handle);
  long before = allocations;
  counting = true;
  for (auto _ : state) {
    if (orvel::basic::compile("FULL.BAS", "FULL") != orvel::basic::CompileResult::success) std::abort();
  }
  counting = false;
  // The host file services allocate per open file; the compiler itself nothing.
  state.counters["allocations_per_compile"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(compile_on_disk)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of the program passes here, so none can go uncounted.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
