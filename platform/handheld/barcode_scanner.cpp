#include "platform/handheld/barcode_scanner.h"

#include "platform/handheld/ports.h"

namespace kit::handheld {

BarcodeScanner::BarcodeScanner(Scheduler& scheduler, PeripheralControl& line, InterruptController& irq)
    : line_(line), irq_(irq), script_(scheduler) {
  irq_.on_enable([this](uint8_t) { script_.poke(); });
}

void BarcodeScanner::level(bool high, Instructions duration) {
  script_.add([this, high, duration](Instructions now) {
    line_.set_barcode_line(high);
    return now + duration;
  });
}

void BarcodeScanner::scan(const std::vector<uint8_t>& bytes, Instructions bit_time) {
  for (uint8_t b : bytes) scan_char(ScanChar{b}, bit_time);
}

void BarcodeScanner::scan_char(ScanChar c, Instructions bit_time) {
  if (c.bad_start) {
    level(false, bit_time / 4);
    level(true, bit_time - bit_time / 4);
  } else {
    level(false, bit_time);
  }
  for (unsigned bit = 0; bit < 8; ++bit) level(((c.byte >> bit) & 1) != 0, bit_time);
  level(!c.bad_stop, bit_time);
  if (c.bad_stop) level(true, 0);
}

void BarcodeScanner::hold_low(Instructions n) {
  level(false, n);
  level(true, 0);
}

void BarcodeScanner::pause(Instructions n) { level(true, n); }

void BarcodeScanner::wait_until_listening() {
  script_.add([this](Instructions now) { return (irq_.enables() & ports::irq_barcode) ? now : kNever; });
}

void BarcodeScanner::wait_until_listening_again() {
  script_.add([this](Instructions now) { return (irq_.enables() & ports::irq_barcode) ? kNever : now; });
  wait_until_listening();
}

}  // namespace kit::handheld
