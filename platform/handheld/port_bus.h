#pragma once
// The handheld's I/O bus: 8-bit ports, each served by one device model.
//
// A device model has a read and a write handler for the ports it decodes.
// The 8088 moves a word through two byte cycles, so a word IN or OUT at port
// p reaches p and p + 1; ports no device decodes read FFh and ignore writes.
// A watcher, when set, sees every byte cycle (port, value, direction).

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace kit::handheld {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read(uint8_t port) = 0;
  virtual void write(uint8_t port, uint8_t value) = 0;
};

class PortBus {
 public:
  void attach(PortDevice& device, std::initializer_list<uint8_t> ports) {
    for (uint8_t p : ports) devices_[p] = &device;
  }
  uint16_t in(uint16_t port, unsigned size) {
    uint16_t value = read(port);
    if (size == 2) value = static_cast<uint16_t>(value | read(static_cast<uint16_t>(port + 1)) << 8);
    return value;
  }
  void out(uint16_t port, unsigned size, uint16_t value) {
    write(port, static_cast<uint8_t>(value));
    if (size == 2) write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
  using Watcher = std::function<void(uint8_t port, uint8_t value, bool out)>;
  void watch(Watcher watcher) { watcher_ = std::move(watcher); }

 private:
  uint8_t read(uint16_t port) {
    PortDevice* d = port < devices_.size() ? devices_[port] : nullptr;
    const uint8_t value = d ? d->read(static_cast<uint8_t>(port)) : 0xFF;
    if (watcher_) watcher_(static_cast<uint8_t>(port), value, false);
    return value;
  }
  void write(uint16_t port, uint8_t value) {
    if (watcher_) watcher_(static_cast<uint8_t>(port), value, true);
    PortDevice* d = port < devices_.size() ? devices_[port] : nullptr;
    if (d) d->write(static_cast<uint8_t>(port), value);
  }
  std::array<PortDevice*, 256> devices_{};
  Watcher watcher_;
};

}  // namespace kit::handheld
