#include "tools/hhsim_session.h"

#include "platform/handheld/exe_image.h"
#include "platform/handheld/ports.h"
#include "platform/mds_files.h"
#include "platform/handheld/mds_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kit::handheld {

namespace {

using Words = std::vector<std::string>;
constexpr uint16_t block_segment = 0x4F00;  // where "program" puts its bytes
constexpr uint8_t line_end = 0x0D;          // the PC's lines end with CR

// Splits a line into words; a "quoted text" is one word, quotes kept.
Words split(const std::string& line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw SessionError("a text without its closing quote");
      words.push_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

unsigned long number(const std::string& text, int base, unsigned long max, const char* what) {
  size_t used = 0;
  unsigned long v = 0;
  try {
    v = std::stoul(text, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || v > max) throw SessionError(std::string("bad ") + what + ": " + text);
  return v;
}
uint16_t hex16(const std::string& t, const char* what) { return static_cast<uint16_t>(number(t, 16, 0xFFFF, what)); }
uint8_t hex8(const std::string& t, const char* what) { return static_cast<uint8_t>(number(t, 16, 0xFF, what)); }

bool quoted(const std::string& w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

// Hex bytes and "texts" from words[from...].
std::vector<uint8_t> bytes_of(const Words& w, size_t from) {
  std::vector<uint8_t> bytes;
  for (size_t i = from; i < w.size(); ++i) {
    if (quoted(w[i])) {
      bytes.insert(bytes.end(), w[i].begin() + 1, w[i].end() - 1);
    } else {
      bytes.push_back(hex8(w[i], "byte"));
    }
  }
  return bytes;
}

// Bytes as a session would write them: printable runs as "text", the others
// as hex bytes.
std::string readable_bytes(const std::vector<uint8_t>& bytes) {
  std::string s;
  size_t i = 0;
  while (i < bytes.size()) {
    if (!s.empty()) s += ' ';
    const auto printable = [&](size_t at) { return bytes[at] >= 0x20 && bytes[at] < 0x7F && bytes[at] != '"'; };
    if (!printable(i)) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", bytes[i++]);
      s += b;
      continue;
    }
    s += '"';
    while (i < bytes.size() && printable(i)) s += static_cast<char>(bytes[i++]);
    s += '"';
  }
  return s;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
    s += b;
  }
  return s;
}

// REG=VALUE words into registers.
Registers registers_of(const Words& w, size_t from, size_t to) {
  Registers r;
  const std::pair<const char*, uint16_t Registers::*> names[] = {
      {"ax", &Registers::ax}, {"bx", &Registers::bx}, {"cx", &Registers::cx}, {"dx", &Registers::dx},
      {"si", &Registers::si}, {"di", &Registers::di}, {"ds", &Registers::ds}, {"es", &Registers::es}};
  for (size_t i = from; i < to; ++i) {
    const size_t eq = w[i].find('=');
    const std::string reg = w[i].substr(0, eq);
    auto it = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return reg == n.first; });
    if (eq == std::string::npos || it == std::end(names)) throw SessionError("not a register setting: " + w[i]);
    r.*(it->second) = hex16(w[i].substr(eq + 1), "register value");
  }
  return r;
}

void need(const Words& w, size_t min, size_t max, const char* form) {
  if (w.size() < min || w.size() > max) throw SessionError(std::string("usage: ") + form);
}

}  // namespace

Session::Session(std::ostream& out, std::filesystem::path base) : out_(out), base_(std::move(base)) {}

// A signed decimal percentage within [min, max], as a fraction.
double Session::percent(const std::string& text, double min, double max, const char* what) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || !(v >= min && v <= max)) {
    throw SessionError(std::string("bad ") + what + " (percent): " + text);
  }
  return v / 100;
}

ScanTiming Session::reader_timing(const std::string& rate) const {
  return ScanTiming{machine_.timing().barcode_bit(number(rate, 16, 7, "rate code")), reader_error_, reader_jitter_};
}

std::filesystem::path Session::path(const std::string& name) const {
  const std::filesystem::path p(quoted(name) ? name.substr(1, name.size() - 2) : name);
  return p.is_absolute() ? p : base_ / p;
}

uint16_t Session::segment_of(const std::string& name) {
  const auto f = machine_.os().find_file(name);
  if (!f) throw SessionError("no file " + name + " on the handheld");
  return f->segment;
}

void Session::run_line(const std::string& line) {
  const Words w = split(line);
  if (w.empty()) return;
  const std::string& c = w[0];
  Machine& m = machine_;
  if (c == "install") {
    install(w);
  } else if (c == "download") {
    download(w);
  } else if (c == "files") {
    files();
  } else if (c == "call") {
    call(w);
  } else if (c == "program") {
    program(w);
  } else if (c == "basic") {
    basic(w);
  } else if (c == "open") {
    open(w);
  } else if (c == "read" || c == "write" || c == "control" || c == "close" || c == "restart" || c == "flush") {
    handler_call(w);
  } else if (c == "run") {
    run(w);
  } else if (c == "pc") {
    pc(w);
  } else if (c == "lines") {
    lines();
  } else if (c == "next-scan") {
    m.scanner().wait_for_next_read();
    m.scanner().pause(m.timing().from_seconds(0.010));
  } else if (c == "send") {
    m.serial().send(bytes_of(w, 1));
  } else if (c == "send-bad") {
    need(w, 3, 5, "send-bad BYTE ERROR...");
    uint8_t errors = 0;
    for (size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "parity") {
        errors |= ports::usart_parity_error;
      } else if (w[i] == "overrun") {
        errors |= ports::usart_overrun;
      } else if (w[i] == "framing") {
        errors |= ports::usart_framing_error;
      } else {
        throw SessionError("not a line error (parity, overrun, framing): " + w[i]);
      }
    }
    m.serial().send_char(hex8(w[1], "byte"), errors);
  } else if (c == "listen") {
    m.serial().wait_until_listening();
  } else if (c == "wait-sent") {
    need(w, 2, 2, "wait-sent N");
    m.serial().wait_for_bytes(number(w[1], 10, 1'000'000, "number of characters"));
  } else if (c == "pause") {
    need(w, 2, 2, "pause MS");
    m.serial().pause(milliseconds(w[1]));
  } else if (c == "partner-rate") {
    need(w, 2, 2, "partner-rate CODE");
    m.serial().set_rate_code(number(w[1], 16, 7, "rate code"));
  } else if (c == "tx-busy") {
    need(w, 1, 2, "tx-busy [MS]");
    m.usart().hold_transmitter(w.size() == 2 ? m.now() + milliseconds(w[1]) : kNever);
  } else if (c == "key-at") {
    need(w, 3, 4, "key-at MS CODE [HOLD]");
    m.keyboard().pause(milliseconds(w[1]));
    m.keyboard().press(hex8(w[2], "key code"));
    if (w.size() == 4) {
      m.keyboard().pause(milliseconds(w[3]));
      m.keyboard().release();
    }
  } else if (c == "scan") {
    need(w, 3, ~size_t{0}, "scan RATE BYTES");
    m.scanner().scan(bytes_of(w, 2), reader_timing(w[1]));
  } else if (c == "scan-bad") {
    need(w, 4, 4, "scan-bad RATE start|stop BYTE");
    ScanChar bad{hex8(w[3], "byte")};
    if (w[2] == "start") {
      bad.start_length = 0.25;
    } else if (w[2] == "stop") {
      bad.bad_stop = true;
    } else {
      throw SessionError("not a bit to spoil (start, stop): " + w[2]);
    }
    m.scanner().scan_char(bad, reader_timing(w[1]));
  } else if (c == "reader") {
    need(w, 3, 3, "reader ERROR% JITTER%");
    reader_error_ = percent(w[1], -20, 20, "clock error");
    reader_jitter_ = percent(w[2], 0, 45, "jitter");
  } else if (c == "reader-wait") {
    m.scanner().wait_until_listening();
  } else if (c == "hold-low") {
    need(w, 3, 3, "hold-low RATE BITS");
    m.scanner().hold_low(reader_timing(w[1]).bit_time * number(w[2], 10, 100'000, "bit times"));
  } else if (c == "key") {
    need(w, 2, 2, "key CODE");
    m.os().press_key(hex8(w[1], "key code"));
  } else if (c == "release") {
    m.os().release_key();
  } else if (c == "event") {
    need(w, 2, 2, "event BITS");
    m.os().raise_event(hex8(w[1], "event bits"));
  } else if (c == "timeout") {
    need(w, 2, 2, "timeout TICKS");
    m.os().set_timeout(hex16(w[1], "ticks"));
  } else if (c == "fail-alloc") {
    need(w, 2, 2, "fail-alloc CODE");
    m.os().fail_allocations(hex8(w[1], "error code"));
  } else if (c == "idle") {
    need(w, 2, 2, "idle MS");
    m.idle(milliseconds(w[1]));
  } else if (c == "params") {
    need(w, 2, 2, "params PORT");
    const auto p = m.os().port_params(hex8(w[1], "port"));
    out_ << "params " << w[1] << ": " << (p.empty() ? "none" : hex_bytes(p)) << "\n";
  } else if (c == "dump") {
    need(w, 3, 3, "dump SEG:OFF COUNT");
    const size_t colon = w[1].find(':');
    if (colon == std::string::npos) throw SessionError("usage: dump SEG:OFF COUNT");
    const cpu::SegOff at{hex16(w[1].substr(0, colon), "segment"), hex16(w[1].substr(colon + 1), "offset")};
    out_ << w[1] << ": " << hex_bytes(m.cpu().read_bytes(at, hex16(w[2], "count"))) << "\n";
  } else if (c == "sent") {
    out_ << "sent: " << hex_bytes(m.serial().received_bytes()) << "\n";
  } else if (c == "beeps") {
    for (const Beep& b : m.peripheral().beeps()) {
      const Instructions end = b.end == kNever ? m.now() : b.end;
      out_ << "beep tone " << b.tone << " at " << m.timing().to_seconds(b.start) * 1000 << " ms for "
           << m.timing().to_seconds(end - b.start) * 1000 << " ms\n";
    }
  } else {
    throw SessionError("unknown command " + c);
  }
}

// Up to ten minutes of handheld time at once.
Instructions Session::milliseconds(const std::string& text) const {
  return machine_.timing().from_seconds(static_cast<double>(number(text, 10, 600'000, "milliseconds")) / 1000);
}

void Session::trace_ports() {
  trace_.emplace(out_, machine_.timing());
  machine_.on_port_access([this](const PortAccess& a) { trace_->add(a); });
}

void Session::flush_trace() {
  if (trace_) trace_->flush();
}

HandlerClient& Session::client(const std::string& port) {
  const auto it = clients_.find(hex8(port, "port"));
  if (it == clients_.end()) throw SessionError("no handler opened on port " + port);
  return it->second;
}

void Session::open(const Words& w) {
  need(w, 3, 4, "open NAME PORT [\"TEXT\"]");
  const uint8_t port = hex8(w[2], "port");
  HandlerClient handler(machine_, segment_of(w[1]), port);
  EntryResult r;
  if (w.size() == 4) {
    if (!quoted(w[3])) throw SessionError("the open text is a \"text\"");
    r = handler.open(w[3].substr(1, w[3].size() - 2));
  } else {
    r = handler.open();
  }
  flush_trace();
  clients_.erase(port);
  clients_.emplace(port, handler);
  char line[96];
  std::snprintf(line, sizeof line, "open %s on port %u: AL=%02X CX=%04X data %04X\n", w[1].c_str(), port, r.status,
                r.registers.cx, handler.data_segment());
  out_ << line;
}

void Session::handler_call(const Words& w) {
  const std::string& c = w[0];
  char line[96];
  if (c == "read") {
    need(w, 3, 3, "read PORT COUNT");
    const ReadResult r = client(w[1]).read(static_cast<uint16_t>(number(w[2], 10, 0x8000, "count")));
    flush_trace();
    std::snprintf(line, sizeof line, "read %s: AL=%02X CX=%04X", w[1].c_str(), r.status, r.count);
    out_ << line;
    if (!r.bytes.empty()) {
      out_ << "  " << hex_bytes(r.bytes) << "  \"";
      for (uint8_t b : r.bytes) out_ << (b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
      out_ << "\"";
    }
    out_ << (r.guard_intact ? "" : "  (written outside the buffer!)") << "\n";
    return;
  }
  if (c == "write") {
    need(w, 2, ~size_t{0}, "write PORT BYTES");
    const EntryResult r = client(w[1]).write(bytes_of(w, 2));
    flush_trace();
    std::snprintf(line, sizeof line, "write %s: AL=%02X CX=%04X\n", w[1].c_str(), r.status, r.registers.cx);
    out_ << line;
    return;
  }
  EntryResult r;
  if (c == "control") {
    need(w, 3, 11, "control PORT SUB [R=V ...]");
    r = client(w[1]).control(hex8(w[2], "subfunction"), registers_of(w, 3, w.size()));
  } else {
    need(w, 2, 2, "close|restart|flush PORT");
    HandlerClient& h = client(w[1]);
    r = c == "close" ? h.close() : c == "restart" ? h.restart() : h.flush();
    if (c == "close") clients_.erase(h.port());
  }
  flush_trace();
  out_ << c << " " << w[1] << ": ";
  print_result(r.status, r.registers, r.took);
}

void Session::install(const Words& w) {
  need(w, 4, 4, "install NAME TYPE FILE");
  std::vector<uint8_t> bytes = read_binary_file(path(w[3]));
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') bytes = exe_load_module(bytes);
  if (w[2].size() != 1) throw SessionError("the file type is one letter (or *)");
  char type = static_cast<char>(std::toupper(static_cast<unsigned char>(w[2][0])));
  if (type == '*') type = bytes.size() >= 6 && bytes[4] == 0x00 && bytes[5] == 0x01 ? 'H' : 'A';
  const uint16_t segment = machine_.os().install_file(w[1], type, bytes);
  char line[64];
  std::snprintf(line, sizeof line, "installed %s (%c) at %04X, %zu bytes\n", w[1].c_str(), type, segment,
                bytes.size());
  out_ << line;
}

void Session::download(const Words& w) {
  need(w, 2, 2, "download FILE.MDS");
  const std::filesystem::path file = path(w[1]);
  const std::string text = platform::read_mds_text(file);
  const auto further = [&file](std::string_view name) { return platform::read_further_mds_file(file, name); };
  const LoadedMds mds = load_mds(machine_.os(), file.string(), text, further);
  char line[96];
  if (mds.rom) {
    std::snprintf(line, sizeof line, "ROM of %d KB in directory %d at %04X\n", mds.rom_size_kb, mds.directory_number,
                  mds.base);
    out_ << line;
  }
  for (const LoadedFile& f : mds.files) {
    std::snprintf(line, sizeof line, "%s %s (%c) at %04X, %u bytes, from %s\n", mds.rom ? "in ROM" : "installed",
                  f.name.c_str(), f.type, f.segment, f.size, f.dev_name.c_str());
    out_ << line;
  }
}

void Session::files() {
  for (const DirectoryEntry& d : machine_.os().directory()) {
    char line[64];
    std::snprintf(line, sizeof line, "%-4s %c %04X paragraphs at %04X, %u bytes\n", d.name.c_str(), d.type, d.paras,
                  d.segment, d.size);
    out_ << line;
  }
}

void Session::print_result(uint8_t status, const Registers& r, Instructions took) {
  char line[128];
  std::snprintf(line, sizeof line,
                "AL=%02X  AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X  (%.3f ms)\n", status, r.ax,
                r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, machine_.timing().to_seconds(took) * 1000);
  out_ << line;
}

void Session::call(const Words& w) {
  need(w, 3, 11, "call NAME ENTRY [R=V ...]");
  const EntryResult r = machine_.call_entry(segment_of(w[1]), hex16(w[2], "entry offset"), registers_of(w, 3, w.size()));
  print_result(r.status, r.registers, r.took);
}

void Session::program(const Words& w) {
  need(w, 2, ~size_t{0}, "program NAME [R=V ...] [: BYTE ...]");
  const auto colon = std::find(w.begin() + 2, w.end(), ":");
  Registers in = registers_of(w, 2, static_cast<size_t>(colon - w.begin()));
  if (colon != w.end()) {
    machine_.cpu().write_bytes(cpu::SegOff{block_segment, 0}, bytes_of(w, static_cast<size_t>(colon - w.begin()) + 1));
    in.es = block_segment;
    in.bx = 0;
  }
  const uint16_t segment = segment_of(w[1]);
  const uint16_t entry = machine_.cpu().read16(cpu::SegOff{segment, 2});
  const Instructions start = machine_.now();
  const Registers out = machine_.far_call(segment, entry, in);
  print_result(out.al(), out, machine_.now() - start);
}

void Session::basic(const Words& w) {
  need(w, 2, 12, "basic NAME [ARG ...]");
  std::vector<BasicArgument> args;
  for (size_t i = 2; i < w.size(); ++i) {
    if (w[i] == "-") {
      args.push_back(BasicArgument::absent());
    } else if (quoted(w[i])) {
      args.push_back(BasicArgument::text(w[i].substr(1, w[i].size() - 2)));
    } else {
      args.push_back(BasicArgument::number(static_cast<int>(number(w[i], 10, 0xFFFF, "argument"))));
    }
  }
  const BasicResult r = basic_.call(segment_of(w[1]), args);
  if (r.error) {
    out_ << "BASIC error " << unsigned{*r.error} << "\n";
  } else {
    out_ << "BASIC return\n";
  }
}

void Session::run(const Words& w) {
  need(w, 2, 2, "run NAME");
  const auto file = machine_.os().find_file(w[1]);
  if (!file || file->type != 'A') throw SessionError("no program (type A) " + w[1] + " on the handheld");
  Registers in;
  in.ds = in.es = file->segment;
  const Instructions start = machine_.now();
  const Registers out = machine_.far_call(file->segment, 0, in);
  char line[96];
  std::snprintf(line, sizeof line, "program %s ended with status %02X after %.3f ms\n", w[1].c_str(), out.al(),
                machine_.timing().to_seconds(machine_.now() - start) * 1000);
  out_ << line;
}

void Session::pc(const Words& w) {
  need(w, 2, ~size_t{0}, "pc ANSWER ...");
  SerialPeer& line = machine_.serial();
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] != "+" && w[i] != "-" && w[i] != "none") throw SessionError("an answer is +, - or none: " + w[i]);
  }
  for (size_t i = 1; i < w.size(); ++i) {
    line.wait_for_lines(++pc_lines_, line_end);
    if (w[i] == "none") continue;
    line.wait_until_listening_again();
    line.send({0x1B, '\\', static_cast<uint8_t>(w[i][0]), line_end});
  }
}

void Session::lines() {
  std::vector<uint8_t> bytes;
  for (const LineChar& c : machine_.serial().received()) {
    bytes.push_back(c.byte);
    if (c.byte != line_end) continue;
    char at[48];
    std::snprintf(at, sizeof at, "line at %.3f ms: ", machine_.timing().to_seconds(c.at) * 1000);
    out_ << at << readable_bytes(bytes) << "\n";
    bytes.clear();
  }
  if (!bytes.empty()) out_ << "unfinished line: " << readable_bytes(bytes) << "\n";
}

}  // namespace kit::handheld
