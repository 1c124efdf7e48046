// Fuzz target: any bytes as an MDS file, and as the further files of a ROM (the
// input is cut at every "\f\f": the first part is file 1, the others are given out
// in turn as the files its header names). The inspection must end, and a file it
// calls whole must hold components that agree with their directory entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "formats/mds_check.h"
#include "formats/mds_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvel::mdsinfo::FuzzInput input(data, size);
  const auto inspection = orvel::mdsinfo::inspect("FUZZ.MDS", input.first(), input.further());
  orvel::mdsinfo::describe(inspection);
  for (const auto& problem : inspection.problems)
    if (problem.line == 0 || problem.message.empty()) std::abort();
  if (!inspection.whole()) return 0;
  std::set<std::string> names;
  for (const auto& component : inspection.components) {
    if (component.bytes.size() != component.actual_size) std::abort();
    if (component.allocated_paras * 16u < component.actual_size) std::abort();
    if (component.handheld_name.empty() || component.handheld_name.size() > 4) std::abort();
    if (!names.insert(component.handheld_name).second) std::abort();
    if (orvel::mdsinfo::find_component(inspection, component.handheld_name) != &component) std::abort();
  }
  return 0;
}
