/*
 * Plays bar code characters onto the barcode line as a script of timed levels, ten bits to a
 * character. The public calls only queue steps; a step sets the line or waits on the interrupt
 * enables, and returns when the script goes on. A step that returns kNever is tried again when the
 * script is poked, by a change of the enables or by the settling timer.
 */
#include "platform/handheld/barcode_scanner.h"

#include "platform/handheld/ports.h"

#include <algorithm>
#include <cmath>

namespace kit::handheld {

BarcodeScanner::BarcodeScanner(Scheduler& scheduler, PeripheralControl& line, InterruptController& irq)
    : line_(line), irq_(irq), script_(scheduler), settled_(scheduler, [this](Instructions) { script_.poke(); }) {
  // Losing the barcode enable voids the settling time so far, so the next enable starts it from
  // zero.
  irq_.on_enable([this](uint8_t enables) {
    if (!(enables & ports::irq_barcode)) {
      listening_since_ = kNever;
      settled_.cancel();
    }
    script_.poke();
  });
}

void BarcodeScanner::level(bool high, Instructions duration) {
  script_.add([this, high, duration](Instructions now) {
    line_.set_barcode_line(high);
    return now + duration;
  });
}

void BarcodeScanner::scan(const std::vector<uint8_t>& bytes, const ScanTiming& timing) {
  for (uint8_t b : bytes) scan_char(ScanChar{b}, timing);
}

// The character's ten bit boundaries after its start edge, each at its place
// on the reader's own clock and moved by its jitter; the last one is where
// the next character's start edge falls.
void BarcodeScanner::scan_char(ScanChar c, const ScanTiming& timing) {
  const double bit = static_cast<double>(timing.bit_time) * (1 + timing.rate_error);
  // Below half a bit, two neighbouring edges cannot swap places.
  const double jitter = std::clamp(timing.jitter, 0.0, 0.49) * bit;
  std::uniform_real_distribution<double> moved(-jitter, jitter);
  Instructions edge[11] = {0};
  for (unsigned k = 1; k <= 10; ++k) {
    const double at = k * bit + (jitter > 0 ? moved(random_) : 0.0);
    // Never earlier than the edge before, so the differences taken as durations below cannot go
    // negative.
    edge[k] = std::max(edge[k - 1], static_cast<Instructions>(std::llround(std::max(at, 0.0))));
  }
  bool levels[10];
  levels[0] = false;
  // Lowest bit first: 41h raises levels[1] and levels[7].
  for (unsigned b = 0; b < 8; ++b) levels[1 + b] = ((c.byte >> b) & 1) != 0;
  levels[9] = !c.bad_stop;
  // A start_length of 0.25 with a 1000-instruction bit goes low for 250 and is high again for the
  // rest.
  const auto early = static_cast<Instructions>(std::llround(std::clamp(c.start_length, 0.0, 1.0) * bit));
  if (early < edge[1]) {
    level(false, early);
    level(true, edge[1] - early);
  } else {
    level(false, edge[1]);
  }
  for (unsigned k = 1; k < 10; ++k) level(levels[k], edge[k + 1] - edge[k]);
  // A bad stop bit leaves the line low; this returns it to high.
  if (c.bad_stop) level(true, 0);
}

void BarcodeScanner::hold_low(Instructions n) {
  level(false, n);
  level(true, 0);
}

void BarcodeScanner::pause(Instructions n) { level(true, n); }

void BarcodeScanner::wait_until_listening() {
  script_.add([this](Instructions now) {
    if (!(irq_.enables() & ports::irq_barcode)) return kNever;
    if (listening_since_ == kNever) {
      listening_since_ = now;
      // The timer pokes the script, which runs this step again once the settling time has passed.
      settled_.schedule(now + listen_settle);
    }
    if (now < listening_since_ + listen_settle) return kNever;
    listening_since_ = kNever;
    return now;
  });
}

void BarcodeScanner::wait_for_next_read() {
  const auto reading = [this] { return (irq_.enables() & (ports::irq_barcode | ports::irq_tick)) == ports::irq_barcode; };
  // Two steps are needed: the first lets a read already under way end, the second waits for a new
  // one to begin.
  script_.add([reading](Instructions now) { return reading() ? kNever : now; });
  script_.add([reading](Instructions now) { return reading() ? now : kNever; });
}

void BarcodeScanner::then(std::function<void()> reached) {
  script_.add([reached = std::move(reached)](Instructions now) {
    reached();
    return now;
  });
}

}  // namespace kit::handheld
