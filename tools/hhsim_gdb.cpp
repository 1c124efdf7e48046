/*
 * Lets gdb attach over a loopback TCP socket to the simulated machine while it runs. The machine
 * calls in through before_run, poll and stopped; when one of them finds a reason to halt, it calls
 * serve, which does not return until gdb resumes, detaches, kills or goes away, so the machine
 * stands still meanwhile. The stub answers packets through the private register, memory and
 * breakpoint methods here. A resume notes pc and time, which before_run compares at the next
 * start. Bytes received but not yet used pass between serve and interrupt_requested in unread_.
 */
#include "tools/hhsim_gdb.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kit::handheld {

namespace {

// How often a running program looks for gdb's Ctrl-C or a new connection.
constexpr std::chrono::milliseconds poll_interval{10};

// A closed or failed connection counts as readable too, since poll reports it as an event; the
// recv that follows then finds out. An interrupted wait starts over with the full timeout.
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeout_ms);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

cpu::WatchKind watch_kind(gdb::BreakKind kind) {
  switch (kind) {
    case gdb::BreakKind::read:
      return cpu::WatchKind::read;
    case gdb::BreakKind::access:
      return cpu::WatchKind::access;
    default:
      return cpu::WatchKind::write;
  }
}

}  // namespace

GdbServer::GdbServer(Machine& machine, uint16_t port, bool wait_before_first_run, std::ostream& log)
    : machine_(machine), log_(log), wait_(wait_before_first_run) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw GdbError(std::string("cannot make a socket for gdb: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only: the stub lets anyone write memory
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Kept before close, which may change errno. The destructor does not run for a constructor
    // that throws, so the socket is closed by hand here.
    const std::string why = std::strerror(errno);
    ::close(listener_);
    throw GdbError("cannot listen for gdb on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  // With port 0 the system picks the port, so the number is read back from the bound socket.
  port_ = ntohs(address.sin_port);
  log_ << "hhsim: gdb remote stub on 127.0.0.1:" << port_ << " (in gdb: target remote :" << port_ << ")\n";
  log_.flush();
  machine_.set_monitor(this);
}

GdbServer::~GdbServer() {
  machine_.set_monitor(nullptr);
  if (connection_ >= 0) ::close(connection_);
  ::close(listener_);
}

void GdbServer::installed(uint16_t segment, const std::filesystem::path& from) {
  std::filesystem::path symbols = from;
  symbols.replace_extension(".sym");
  std::error_code error;
  if (!std::filesystem::is_regular_file(symbols, error)) return;
  char offset[16];
  // The load offset is the segment's linear address: segment 0x1101 gives 0x11010. The largest,
  // 0xffff0, fits the buffer.
  std::snprintf(offset, sizeof offset, "0x%x", unsigned{segment} * 16);
  log_ << "add-symbol-file " << std::filesystem::absolute(symbols, error).string() << " -o " << offset << "\n";
  log_.flush();
}

void GdbServer::finished(int exit_code) {
  if (connection_ < 0) return;
  gdb::Stop exited{gdb::Stop::exited};
  // Only the low eight bits reach gdb: 256 arrives as 0, -1 as 255.
  exited.exit_code = static_cast<uint8_t>(exit_code);
  send(gdb::GdbStub::stop_reply(exited));
  drop_connection();
}

uint32_t GdbServer::pc() const {
  const cpu::Cpu& c = machine_.cpu();
  return gdb::linear_pc(c.get(cpu::Reg::cs), c.get(cpu::Reg::ip));
}

bool GdbServer::breakpoint_at(uint32_t linear) const { return breakpoints_.contains(linear); }

void GdbServer::before_run() {
  if (wait_) {
    // Cleared first, so later runs do not wait again. The stop below is not announced, because a
    // gdb that has just connected asks for it itself.
    wait_ = false;
    log_ << "hhsim: waiting for gdb before the first instruction\n";
    log_.flush();
    accept_connection(true);
    serve(gdb::Stop{gdb::Stop::step}, false);
    return;
  }
  if (state_ == State::detached) return;
  const uint64_t now = machine_.now();
  // A changed time means the stepped instruction has run although the machine is only now starting
  // a run: resumed at 500 and now at 501, gdb gets its stop before anything more executes. With
  // the time still at 500 the step is yet to be done.
  if (state_ == State::stepping && now != resumed_at_) {
    // The step ended a call; the next call's first instruction is where it stopped.
    serve(gdb::Stop{gdb::Stop::step}, true);
    return;
  }
  const uint32_t at = pc();
  // Place and time must both match to pass over a breakpoint: a loop that comes back to the same
  // address does so at a later time, and stops.
  if (breakpoint_at(at) && !(at == resumed_pc_ && now == resumed_at_)) stopped(Stop::breakpoint);
}

void GdbServer::poll() {
  const auto host_now = std::chrono::steady_clock::now();
  if (host_now < next_poll_) return;
  next_poll_ = host_now + poll_interval;
  if (state_ == State::detached) {
    if (accept_connection(false)) serve(gdb::Stop{gdb::Stop::step}, false);
  } else if (interrupt_requested()) {
    serve(gdb::Stop{gdb::Stop::interrupt}, true);
  }
}

void GdbServer::stopped(Stop why) {
  if (state_ == State::detached) return;
  gdb::Stop stop;
  switch (why) {
    case Stop::step:
      stop.kind = gdb::Stop::step;
      break;
    case Stop::breakpoint:
      stop.kind = gdb::Stop::breakpoint;
      stop.what = software_breakpoints_.contains(pc()) ? gdb::BreakKind::software : gdb::BreakKind::hardware;
      break;
    case Stop::watchpoint: {
      const cpu::WatchHit hit = machine_.cpu().last_watch();
      stop.kind = gdb::Stop::watchpoint;
      stop.address = hit.linear;
      stop.what = hit.kind == cpu::WatchKind::write ? gdb::BreakKind::write : gdb::BreakKind::read;
      // An access watchpoint over the address is what gdb set: it wants "awatch".
      for (const auto& [key, count] : watchpoints_) {
        const auto& [linear, length, kind] = key;
        // Subtracting, instead of comparing with linear + length, keeps the test from wrapping at
        // the top of 32 bits. Length 2 at 0x11010 covers 0x11010 and 0x11011.
        if (kind == gdb::BreakKind::access && hit.linear >= linear && hit.linear - linear < length) {
          stop.what = gdb::BreakKind::access;
        }
      }
      break;
    }
  }
  serve(stop, true);
}

void GdbServer::resume_here(State state) {
  state_ = state;
  // Read at the resume and not at the stop, because gdb may have changed cs or ip in between.
  resumed_pc_ = pc();
  resumed_at_ = machine_.now();
}

bool GdbServer::accept_connection(bool block) {
  if (!block && !readable(listener_, 0)) return false;
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    if (block) throw GdbError(std::string("no connection from gdb: ") + std::strerror(errno));
    return false;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection_ = fd;
  // A new gdb starts with acknowledgements on and no half-read packet, whatever the connection
  // before it had agreed or left behind.
  reader_ = {};
  unread_.clear();
  no_ack_ = false;
  return true;
}

bool GdbServer::interrupt_requested() {
  while (readable(connection_, 0)) {
    char buffer[512];
    const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // Breakpoints go before the connection, so the CPU is not left holding stops that no gdb
      // will answer.
      stub_.remove_all();
      drop_connection();
      return false;
    }
    unread_.append(buffer, static_cast<size_t>(n));
  }
  // While the program runs gdb sends nothing but the interrupt byte.
  bool interrupt = false;
  // The bytes may begin with what serve left behind its resume packet. Events other than the
  // interrupt are dropped here.
  for (char c : unread_) {
    if (auto e = reader_.take(c); e && e->kind == gdb::Incoming::interrupt) interrupt = true;
  }
  unread_.clear();
  return interrupt;
}

void GdbServer::serve(const gdb::Stop& stop, bool announce) {
  stub_.set_last_stop(stop);
  if (announce) send(gdb::GdbStub::stop_reply(stop));
  size_t at = 0;
  for (;;) {
    while (at < unread_.size()) {
      const auto event = reader_.take(unread_[at++]);
      if (!event) continue;
      switch (event->kind) {
        case gdb::Incoming::packet: {
          if (!no_ack_) ::send(connection_, "+", 1, MSG_NOSIGNAL);
          const gdb::Answer answer = stub_.handle(event->payload);
          if (answer.has_reply) send(answer.reply);
          // Set after the acknowledgement and the reply have gone out, so the packet that turns
          // acknowledgements off is itself still acknowledged.
          if (answer.no_ack) no_ack_ = true;
          switch (answer.action) {
            case gdb::Action::stay:
              break;
            case gdb::Action::resume:
            case gdb::Action::step:
              // Only what has been consumed goes. If "+$c#63" and a Ctrl-C byte arrive together,
              // at is 6 and the seventh byte stays for interrupt_requested; clearing everything
              // would lose that stop.
              unread_.erase(0, at);
              resume_here(answer.action == gdb::Action::step ? State::stepping : State::running);
              return;
            case gdb::Action::detach:
              drop_connection();
              return;
            case gdb::Action::kill:
              stub_.remove_all();
              drop_connection();
              throw GdbError("the program was killed from gdb");
          }
          break;
        }
        case gdb::Incoming::bad_checksum:
          if (!no_ack_) ::send(connection_, "-", 1, MSG_NOSIGNAL);
          break;
        case gdb::Incoming::nak:
          ::send(connection_, last_sent_.data(), last_sent_.size(), MSG_NOSIGNAL);
          break;
        case gdb::Incoming::ack:
        case gdb::Incoming::interrupt:
          break;
      }
    }
    unread_.clear();
    at = 0;
    char buffer[4096];
    const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // gdb is gone: the program runs on as after a detach
      stub_.remove_all();
      drop_connection();
      return;
    }
    unread_.append(buffer, static_cast<size_t>(n));
  }
}

void GdbServer::send(const std::string& payload) {
  last_sent_ = gdb::frame(payload);
  size_t sent = 0;
  while (sent < last_sent_.size()) {
    const ssize_t n = ::send(connection_, last_sent_.data() + sent, last_sent_.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the next read finds the connection gone
    sent += static_cast<size_t>(n);
  }
}

void GdbServer::drop_connection() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  state_ = State::detached;
  unread_.clear();
}

uint16_t GdbServer::get(cpu::Reg r) const { return machine_.cpu().get(r); }

void GdbServer::set(cpu::Reg r, uint16_t value) { machine_.cpu().set(r, value); }

bool GdbServer::read_memory(uint32_t linear, std::span<uint8_t> into) const {
  try {
    // Read whole into a vector first, so a fault leaves the caller's buffer untouched.
    const std::vector<uint8_t> bytes = machine_.cpu().read_bytes(linear, static_cast<uint32_t>(into.size()));
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return true;
  } catch (const cpu::CpuFault&) {
    return false;
  }
}

bool GdbServer::write_memory(uint32_t linear, std::span<const uint8_t> bytes) {
  try {
    machine_.cpu().write_bytes(linear, bytes);
    return true;
  } catch (const cpu::CpuFault&) {
    return false;
  }
}

bool GdbServer::insert(gdb::BreakKind kind, uint32_t linear, uint32_t length) {
  cpu::Cpu& c = machine_.cpu();
  if (kind == gdb::BreakKind::software || kind == gdb::BreakKind::hardware) {
    // The CPU is told only of the first setting. A software and a hardware breakpoint at one
    // address count 2 here and 1 in software_breakpoints_; removing the software one leaves 1 and
    // 0, and the CPU still stops there.
    if (breakpoints_[linear]++ == 0) c.add_breakpoint(linear);
    if (kind == gdb::BreakKind::software) ++software_breakpoints_[linear];
    return true;
  }
  if (watchpoints_[{linear, length, kind}]++ == 0) c.add_watchpoint(linear, length, watch_kind(kind));
  return true;
}

bool GdbServer::remove(gdb::BreakKind kind, uint32_t linear, uint32_t length) {
  cpu::Cpu& c = machine_.cpu();
  // True only when the last use goes, which is when the CPU must let go of it. A key that is not
  // counted gives false, so removing it does not reach the CPU.
  const auto drop = [](auto& counts, const auto& key) {
    const auto it = counts.find(key);
    if (it == counts.end()) return false;
    if (--it->second == 0) {
      counts.erase(it);
      return true;
    }
    return false;
  };
  if (kind == gdb::BreakKind::software || kind == gdb::BreakKind::hardware) {
    if (kind == gdb::BreakKind::software) drop(software_breakpoints_, linear);
    if (drop(breakpoints_, linear)) c.remove_breakpoint(linear);
    return true;
  }
  if (drop(watchpoints_, std::make_tuple(linear, length, kind))) c.remove_watchpoint(linear, length, watch_kind(kind));
  return true;
}

std::string GdbServer::monitor(std::string_view command) {
  if (command == "time") {
    char text[96];
    std::snprintf(text, sizeof text, "handheld time %.3f ms (instruction %llu)\n",
                  machine_.timing().to_seconds(machine_.now()) * 1000,
                  static_cast<unsigned long long>(machine_.now()));
    return text;
  }
  if (command == "where") return machine_.where() + "\n";
  return "monitor commands: time (the handheld's time), where (CS:IP and the file it lies in)\n";
}

}  // namespace kit::handheld
