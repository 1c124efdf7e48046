/*
 * Each access goes through add, which either holds it back as part of a repeating cycle or prints
 * it at once. Printed accesses form the short history in which new cycles are sought. Call flush
 * after the last add, or held-back accesses stay unprinted.
 */
#include "tools/port_trace_printer.h"

#include <cstdio>
#include <ostream>

namespace kit::handheld {

void PortTracePrinter::print(const PortAccess& a) {
  char line[80];
  std::snprintf(line, sizeof line, "port %10.3f ms  %-3s %02Xh %s %02X\n", timing_.to_seconds(a.at) * 1000,
                a.out ? "OUT" : "IN", a.port, a.out ? "<-" : "->", a.value);
  out_ << line;
  printed_.push_back(a);
  if (printed_.size() > max_cycle) printed_.pop_front();
}

void PortTracePrinter::add(const PortAccess& a) {
  if (!cycle_.empty()) {
    // The index stays in range because matched_ is emptied as soon as it fills a round.
    if (same(a, cycle_[matched_.size()])) {
      matched_.push_back(a);
      if (matched_.size() == cycle_.size()) {
        ++repeats_;
        last_ = a.at;
        matched_.clear();
      }
      return;
    }
    flush();
  }
  // Does this access begin a repetition of the last one to four printed?
  for (size_t length = 1; length <= printed_.size(); ++length) {
    // The shortest cycle wins: after A B, another A fails at length 1 and matches at 2, giving
    // cycle A B.
    if (same(a, printed_[printed_.size() - length])) {
      cycle_.assign(printed_.end() - static_cast<std::ptrdiff_t>(length), printed_.end());
      matched_.assign(1, a);
      if (length == 1) {
        repeats_ = 1;
        last_ = a.at;
        matched_.clear();
      }
      return;
    }
  }
  print(a);
}

void PortTracePrinter::flush() {
  if (cycle_.empty()) return;
  if (repeats_ > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "     ... the last %zu repeated %u more times, to %.3f ms\n", cycle_.size(), repeats_,
                  timing_.to_seconds(last_) * 1000);
    out_ << line;
  }
  const std::vector<PortAccess> rest = matched_;
  cycle_.clear();
  matched_.clear();
  repeats_ = 0;
  // An unfinished round was never shown, so it is printed after the repeat line, keeping time
  // order.
  for (const PortAccess& a : rest) print(a);
}

}  // namespace kit::handheld
