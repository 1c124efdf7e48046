/*
 * Couples the simulated handheld to the host through an event that reschedules itself after each
 * run. A run first sleeps until the host's clock has caught up with handheld time, then reads the
 * serial and scan descriptors. Serial input gathers in serial_input_ until the interrupt enables
 * and the two listening flags let it through; the callbacks set in connect_serial keep those
 * flags. Scan input is cut into lines, which become key presses or bar codes.
 */
#include "tools/hhsim_real_time.h"

#include "platform/handheld/ports.h"
#include "tools/hhsim_commands.h"

#include <unistd.h>

#include <thread>

namespace kit::handheld {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double poll_seconds = 0.002;  // how often the link looks outside
// A simulation this far behind real time has stood still: its clock starts anew.
constexpr auto stood_still = std::chrono::milliseconds(50);
constexpr double key_hold_seconds = 0.100;
constexpr unsigned scan_rate_code = 1;

}  // namespace

RealTimeLink::RealTimeLink(Machine& machine)
    : machine_(machine), poll_(machine.scheduler(), [this](Instructions now) { poll(now); }) {}

void RealTimeLink::connect_serial(int fd) {
  serial_fd_ = fd;
  machine_.usart().on_transmit([this](uint8_t byte, Instructions) {
    // The pseudo-terminal or socket takes it or, full, loses it as a line would.
    [[maybe_unused]] const auto written = write(serial_fd_, &byte, 1);
    handheld_spoke_ = true;
    stopped_listening_ = false;
  });
  machine_.irq().on_enable([this](uint8_t enables) {
    // Turning the interrupt off counts only once the handheld has sent something, so input held
    // since then goes in at the next enable.
    if (!(enables & ports::irq_serial)) stopped_listening_ = handheld_spoke_;
    deliver_serial_input();
  });
  if (!poll_.pending()) poll_.schedule(machine_.now());
}

void RealTimeLink::read_scans(int fd) {
  scans_fd_ = fd;
  if (!poll_.pending()) poll_.schedule(machine_.now());
}

void RealTimeLink::poll(Instructions now) {
  pace(now);
  if (serial_fd_ >= 0) take_serial_input();
  if (scans_fd_ >= 0) take_scans();
  poll_.schedule(now + machine_.timing().from_seconds(poll_seconds));
}

void RealTimeLink::pace(Instructions now) {
  const auto host_now = Clock::now();
  const auto due = host_start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                     machine_.timing().to_seconds(now - handheld_start_)));
  // The origin moves at the first poll or when over 50 ms behind; 40 ms behind keeps it, and polls
  // skip sleeping until the lag is gone.
  if (!started_ || host_now - due > stood_still) {
    started_ = true;
    host_start_ = host_now;
    handheld_start_ = now;
    return;
  }
  if (host_now < due) std::this_thread::sleep_until(due);
}

void RealTimeLink::take_serial_input() {
  uint8_t bytes[256];
  const ssize_t got = read(serial_fd_, bytes, sizeof bytes);
  if (got > 0) serial_input_.insert(serial_input_.end(), bytes, bytes + got);
  // Tried even when nothing was read, since earlier input may still be waiting.
  deliver_serial_input();
}

void RealTimeLink::deliver_serial_input() {
  const bool listening = machine_.irq().enables() & ports::irq_serial;
  if (serial_input_.empty() || !listening || (handheld_spoke_ && !stopped_listening_)) return;
  machine_.serial().send(serial_input_);
  serial_input_.clear();
  handheld_spoke_ = stopped_listening_ = false;
}

void RealTimeLink::take_scans() {
  char bytes[256];
  const ssize_t got = read(scans_fd_, bytes, sizeof bytes);
  if (got == 0) {
    scans_fd_ = -1;  // the end of the scans
    return;
  }
  // A failed read, as on a non-blocking descriptor with nothing ready, keeps the descriptor for
  // the next poll.
  if (got < 0) return;
  scans_pending_.append(bytes, static_cast<size_t>(got));
  // One read may hold several lines or part of one; "key 1" stays pending until "C" and its
  // newline arrive.
  for (size_t end; (end = scans_pending_.find('\n')) != std::string::npos;) {
    std::string line = scans_pending_.substr(0, end);
    scans_pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    scan_line(line);
  }
}

void RealTimeLink::scan_line(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return;
  const std::string text = line.substr(first);
  if (text.starts_with("key ")) {
    try {
      // Parsed before the keyboard is touched, so a bad code leaves no half-queued key press.
      const uint8_t code = hex8(text.substr(4), "key code");
      machine_.keyboard().press(code);
      machine_.keyboard().pause(machine_.timing().from_seconds(key_hold_seconds));
      machine_.keyboard().release();
      return;
    } catch (const SessionError&) {
      // Not a key after all: scanned as it stands.
    }
  }
  machine_.scanner().scan(std::vector<uint8_t>(text.begin(), text.end()),
                          ScanTiming{machine_.timing().barcode_bit(scan_rate_code)});
}

}  // namespace kit::handheld
