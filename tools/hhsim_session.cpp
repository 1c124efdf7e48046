/*
 * Runs a session's command lines against one simulated machine. run_line splits a line into words
 * and either acts at once, through a method or a call on the machine, or queues steps on a peer
 * that carries them out as the simulation goes on. Queued steps leave a flag in queued_ that the
 * peer sets on reaching them, and report_unused reads those flags at the end. A pause is held in
 * pause_ until the next command shows whether it belongs to a pc answer.
 */
#include "tools/hhsim_session.h"

#include "platform/handheld/address_names.h"
#include "platform/handheld/exe_image.h"
#include "platform/handheld/mds_loader.h"
#include "platform/handheld/ports.h"
#include "platform/mds_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <utility>

namespace kit::handheld {

namespace {

constexpr uint16_t block_segment = 0x4F00;  // where "program" puts its bytes
constexpr uint8_t line_end = 0x0D;          // the PC's lines end with CR

// Bytes as a session would write them: printable runs as "text", the others
// as hex bytes.
std::string readable_bytes(const std::vector<uint8_t>& bytes) {
  // The bytes 1B 41 42 0D come out as 1B "AB" 0D.
  std::string s;
  size_t i = 0;
  while (i < bytes.size()) {
    if (!s.empty()) s += ' ';
    // The quote mark counts as unprintable and is written as 22, because inside a text run it
    // would look like the end of the run.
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
    // Only the first byte goes without a leading blank; a blank, two digits and the terminating
    // null fill the four characters exactly.
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
    s += b;
  }
  return s;
}

// REG=VALUE words into registers.
Registers registers_of(const Words& w, size_t from, size_t to) {
  // The order must match the index that register_setting returns: index 2 has to mean CX here too.
  // A register added to one must be added to the other.
  static constexpr uint16_t Registers::*fields[] = {&Registers::ax, &Registers::bx, &Registers::cx, &Registers::dx,
                                                    &Registers::si, &Registers::di, &Registers::ds, &Registers::es};
  // Registers that no word sets keep the values a fresh Registers has, and a register named twice
  // takes the later value.
  Registers r;
  for (size_t i = from; i < to; ++i) {
    const RegisterSetting s = register_setting(w[i]);
    r.*fields[s.index] = s.value;
  }
  return r;
}

// All the CPU's registers, CS:IP with its FILE+offset.
std::string cpu_registers(Machine& m) {
  using cpu::Reg;
  const cpu::Cpu& c = m.cpu();
  // The twelve fields come to 98 characters. Both callers print CS:IP themselves.
  char line[160];
  std::snprintf(line, sizeof line,
                "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X DS=%04X ES=%04X SS=%04X FLAGS=%04X",
                c.get(Reg::ax), c.get(Reg::bx), c.get(Reg::cx), c.get(Reg::dx), c.get(Reg::si), c.get(Reg::di),
                c.get(Reg::bp), c.get(Reg::sp), c.get(Reg::ds), c.get(Reg::es), c.get(Reg::ss), c.get(Reg::flags));
  return line;
}

}  // namespace

Session::Session(std::ostream& out, std::filesystem::path base) : out_(out), base_(std::move(base)) {
  machine_.os().mark_empty_memory();
}

ScanTiming Session::reader_timing(const std::string& rate) const {
  // The rate is one hexadecimal digit from 0 to 7. Clock error and jitter are copied in here, so a
  // later "reader" command changes only the scans queued after it.
  return ScanTiming{machine_.timing().barcode_bit(number(rate, 16, 7, "rate code")), reader_error_, reader_jitter_};
}

std::filesystem::path Session::path(const std::string& name) const {
  // Relative names are taken from base_ and not from the process's working directory; quotes
  // around the name are dropped first.
  const std::filesystem::path p(unquoted(name));
  return p.is_absolute() ? p : base_ / p;
}

// The file NAME, of `type` unless that is 0 (`kind` names what it must be).
DirectoryEntry Session::file_of(const std::string& name, const char* kind, char type) {
  const auto f = machine_.os().find_file(name);
  if (!f) throw SessionError("no file " + name + " on the handheld");
  if (type != 0 && f->type != type) {
    throw SessionError(name + " is a file of type " + std::string(1, f->type) + ", not " + kind + " (type " +
                       std::string(1, type) + ")");
  }
  return *f;
}

uint16_t Session::segment_of(const std::string& name) { return file_of(name, "", 0).segment; }

template <typename Peer>
void Session::note_queued(Peer& peer, const std::string& what) {
  // The flag is shared between the peer's callback and queued_, so it stays valid whichever of the
  // two lets go first.
  auto reached = std::make_shared<bool>(false);
  // The callback marks the place behind the steps already queued, so callers must queue their
  // steps before calling note_queued.
  peer.then([reached] { *reached = true; });
  queued_.push_back(Queued{where_, what, reached});
}

void Session::queue_pause() {
  if (!pause_) return;
  // The exchange empties pause_, so the same pause cannot be queued twice.
  const auto [length, line] = *std::exchange(pause_, std::nullopt);
  machine_.serial().pause(length);
  // where_ takes the pause's own line while it is noted, so a report names that line and not the
  // command that caused the queuing. It is put back afterwards.
  const std::string here = std::exchange(where_, line);
  note_queued(machine_.serial(), "the serial partner's pause");
  where_ = here;
}

void Session::run_line(const std::string& line, const std::string& where) {
  const Words w = parse_command(line);
  // A line without words returns before where_ and pause_ are touched, so it may stand between a
  // pause and the pc command it belongs to.
  if (w.empty()) return;
  where_ = where;
  const std::string& c = w[0];
  // A pause right before pc is the PC's time to answer; any other is queued now.
  if (c != "pc") queue_pause();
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
    print_lines(out_);
  } else if (c == "next-scan") {
    m.scanner().wait_for_next_read();
    // The reader rests another 10 ms of handheld time after its wait, before whatever is queued on
    // it next.
    m.scanner().pause(m.timing().from_seconds(0.010));
    note_queued(m.scanner(), "the bar-code reader's wait for the next read");
  } else if (c == "send") {
    m.serial().send(bytes_of(w, 1));
    note_queued(m.serial(), "the serial partner's characters");
  } else if (c == "send-bad") {
    uint8_t errors = 0;
    // The words after the byte are gathered into one mask, so "parity overrun" sets both bits.
    // Whatever is neither of these two counts as a framing error.
    for (size_t i = 2; i < w.size(); ++i) {
      errors |= w[i] == "parity" ? ports::usart_parity_error
                : w[i] == "overrun" ? ports::usart_overrun : ports::usart_framing_error;
    }
    m.serial().send_char(hex8(w[1], "byte"), errors);
    note_queued(m.serial(), "the serial partner's character");
  } else if (c == "listen") {
    m.serial().wait_until_listening();
    note_queued(m.serial(), "the serial partner's wait for the handheld to listen");
  } else if (c == "wait-sent") {
    m.serial().wait_for_bytes(number(w[1], 10, 1'000'000, "number of characters"));
    note_queued(m.serial(), "the serial partner's wait for characters");
  } else if (c == "pause") {
    // pause_ is empty by now, because queue_pause has already run for this command. Of two pauses
    // in a row the first is therefore queued and the second held.
    pause_.emplace(milliseconds(w[1]), where);
  } else if (c == "partner-rate") {
    m.serial().set_rate_code(number(w[1], 16, 7, "rate code"));
  } else if (c == "tx-busy") {
    // With a length the transmitter is held until that long after the present time; without one it
    // is held with no end.
    m.usart().hold_transmitter(w.size() == 2 ? m.now() + milliseconds(w[1]) : kNever);
  } else if (c == "key-at") {
    m.keyboard().pause(milliseconds(w[1]));
    m.keyboard().press(hex8(w[2], "key code"));
    // Without a fourth word no release is queued, and the key stays down.
    if (w.size() == 4) {
      m.keyboard().pause(milliseconds(w[3]));
      m.keyboard().release();
    }
    note_queued(m.keyboard(), "the key");
  } else if (c == "scan") {
    m.scanner().scan(bytes_of(w, 2), reader_timing(w[1]));
    note_queued(m.scanner(), "the scan");
  } else if (c == "scan-bad") {
    ScanChar bad{hex8(w[3], "byte")};
    if (w[2] == "start") {
      bad.start_length = 0.25;
    } else {
      bad.bad_stop = true;
    }
    m.scanner().scan_char(bad, reader_timing(w[1]));
    note_queued(m.scanner(), "the spoilt character");
  } else if (c == "reader") {
    reader_error_ = percent(w[1], -20, 20, "clock error");
    reader_jitter_ = percent(w[2], 0, 45, "jitter");
  } else if (c == "reader-pause") {
    m.scanner().pause(milliseconds(w[1]));
    note_queued(m.scanner(), "the bar-code reader's pause");
  } else if (c == "reader-wait") {
    m.scanner().wait_until_listening();
    note_queued(m.scanner(), "the bar-code reader's wait for the handheld to listen");
  } else if (c == "hold-low") {
    m.scanner().hold_low(reader_timing(w[1]).bit_time * number(w[2], 10, 100'000, "bit times"));
    note_queued(m.scanner(), "the bar-code line held low");
  } else if (c == "key") {
    m.os().press_key(hex8(w[1], "key code"));
  } else if (c == "release") {
    m.os().release_key();
  } else if (c == "event") {
    m.os().raise_event(hex8(w[1], "event bits"));
  } else if (c == "timeout") {
    m.os().set_timeout(hex16(w[1], "ticks"));
  } else if (c == "fail-alloc") {
    m.os().fail_allocations(hex8(w[1], "error code"));
  } else if (c == "idle") {
    m.idle(milliseconds(w[1]));
  } else if (c == "budget") {
    // A length that converts to zero instructions is raised to one.
    m.set_budget(std::max<Instructions>(milliseconds(w[1]), 1));
  } else if (c == "params") {
    const auto p = m.os().port_params(hex8(w[1], "port"));
    out_ << "params " << w[1] << ": " << (p.empty() ? "none" : hex_bytes(p)) << "\n";
  } else if (c == "dump") {
    // 4F00:0010 is split at the colon into segment 4F00 and offset 0010, both hexadecimal, as is
    // the count.
    const size_t colon = w[1].find(':');
    const cpu::SegOff at{hex16(w[1].substr(0, colon), "segment"), hex16(w[1].substr(colon + 1), "offset")};
    out_ << w[1] << ": " << hex_bytes(m.cpu().read_bytes(at, hex16(w[2], "count"))) << "\n";
  } else if (c == "sent") {
    out_ << "sent: " << hex_bytes(m.serial().received_bytes()) << "\n";
  } else if (c == "beeps") {
    print_beeps(out_);
  } else if (c == "help") {
    out_ << command_summary();
  }
}

// Up to ten minutes of handheld time at once.
Instructions Session::milliseconds(const std::string& text) const {
  // Whole milliseconds become seconds before the conversion: 1500 gives 1.5 seconds' worth of
  // instructions.
  return machine_.timing().from_seconds(static_cast<double>(number(text, 10, 600'000, "milliseconds")) / 1000);
}

void Session::trace_ports() {
  // The printer has to exist before the callback is set, since the callback uses trace_ unchecked.
  // It also captures this session, which must stay where it is while the machine can call it.
  trace_.emplace(out_, machine_.timing());
  machine_.on_port_access([this](const PortAccess& a) { trace_->add(a); });
}

void Session::trace_instructions(std::ostream& trace) {
  // Instructions are named from this copy, which spares a directory lookup for each one. install
  // and download renew it, otherwise code they add would be missing from the trace.
  traced_files_ = machine_.os().directory();
  // The stream is captured by reference and must outlive the tracing.
  machine_.on_instruction([this, &trace](const Machine& m) {
    const cpu::SegOff at{machine_.cpu().get(cpu::Reg::cs), machine_.cpu().get(cpu::Reg::ip)};
    char head[40];
    std::snprintf(head, sizeof head, "%10llu %04X:%04X ", static_cast<unsigned long long>(m.now()), at.seg, at.off);
    std::string name = address_name(traced_files_, at.linear());
    // Short names are padded to ten characters to keep the registers in line; longer ones are left
    // whole.
    name.resize(std::max<size_t>(name.size(), 10), ' ');
    trace << head << name << ' ' << cpu_registers(machine_) << '\n';
  });
}

void Session::flush_trace() {
  if (trace_) trace_->flush();
}

void Session::report_failure(std::ostream& err) {
  err << "what happened before it:\n";
  print_lines(err);
  print_beeps(err);
  err << "registers: " << cpu_registers(machine_) << "\n  CS:IP " << machine_.where() << "\n";
  const cpu::SegOff top{machine_.cpu().get(cpu::Reg::ss), machine_.cpu().get(cpu::Reg::sp)};
  // The dump stops at the end of the stack segment instead of wrapping round to offset 0: SP=FFFA
  // leaves three words, SP=FFFF none, and SP=0000 the full eight.
  const uint16_t words = std::min<uint16_t>(8, static_cast<uint16_t>((0x10000 - top.off) / 2));
  char at[32];
  std::snprintf(at, sizeof at, "stack at %04X:%04X:", top.seg, top.off);
  err << at;
  for (uint16_t i = 0; i < words; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, " %04X", machine_.cpu().read16(cpu::SegOff{top.seg, static_cast<uint16_t>(top.off + 2 * i)}));
    err << word;
  }
  err << "\n";
  const auto recent = machine_.recent_instructions();
  if (recent.empty()) {
    err << "last instructions: not kept for this failure (hhsim --trace FILE writes them all)\n";
    return;
  }
  err << "last instructions:\n";
  const auto files = machine_.os().directory();
  for (const cpu::SegOff& i : recent) {
    char line[48];
    std::snprintf(line, sizeof line, "  %04X:%04X ", i.seg, i.off);
    // The six bytes are read from memory now, so code overwritten since it ran shows its new
    // contents.
    err << line << address_name(files, i.linear()) << "  " << hex_bytes(machine_.cpu().read_bytes(i, 6)) << "\n";
  }
}

void Session::report_unused(std::ostream& err) {
  // A pause on the session's last line is still held in pause_; queuing it here puts it in the
  // list as unreached.
  queue_pause();
  for (const Queued& q : queued_) {
    if (!*q.reached) err << "hhsim: " << q.where << ": never reached: " << q.what << "\n";
  }
}

HandlerClient& Session::client(const std::string& port) {
  // The map is keyed by the parsed number, so "1" and "01" find the same handler. The reference
  // returned lasts until that port is closed or opened again.
  const auto it = clients_.find(hex8(port, "port"));
  if (it == clients_.end()) throw SessionError("no handler opened on port " + port);
  return it->second;
}

void Session::open(const Words& w) {
  const uint8_t port = hex8(w[2], "port");
  const DirectoryEntry file = file_of(w[1], "a handler", 'H');
  // The image is checked before any of its code is called, so a file that is no handler gives a
  // message and not a stray run.
  if (auto problem = handler_image_problem(machine_.cpu().read_bytes(cpu::SegOff{file.segment, 0}, file.size))) {
    throw SessionError(w[1] + " is no handler: " + *problem);
  }
  HandlerClient handler(machine_, file.segment, port);
  const EntryResult r = w.size() == 4 ? handler.open(unquoted(w[3])) : handler.open();
  // Held-back port accesses are printed first, so that they stand above the result of the call
  // that made them.
  flush_trace();
  // The old client gives way only once the new handler's open has returned; an exception from it
  // leaves the old one in place. The erase is needed because emplace does not replace an existing
  // entry. The client is kept whatever status AL holds.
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
    // The count is decimal and at most 32768.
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
    const EntryResult r = client(w[1]).write(bytes_of(w, 2));
    flush_trace();
    std::snprintf(line, sizeof line, "write %s: AL=%02X CX=%04X\n", w[1].c_str(), r.status, r.registers.cx);
    out_ << line;
    return;
  }
  EntryResult r;
  if (c == "control") {
    r = client(w[1]).control(hex8(w[2], "subfunction"), registers_of(w, 3, w.size()));
  } else {
    HandlerClient& h = client(w[1]);
    r = c == "close" ? h.close() : c == "restart" ? h.restart() : h.flush();
    // The client goes whatever status close returned. h refers into the map and must not be used
    // after this; r is a separate value and can still be printed.
    if (c == "close") clients_.erase(h.port());
  }
  flush_trace();
  out_ << c << " " << w[1] << ": ";
  print_result(r.status, r.registers, r.took);
}

void Session::install(const Words& w) {
  const std::string file = unquoted(w[3]);
  std::vector<uint8_t> bytes = read_binary_file(path(w[3]));
  char type = static_cast<char>(std::toupper(static_cast<unsigned char>(w[2][0])));
  if (machine_.os().find_file(w[1])) throw SessionError("a file " + w[1] + " is already on the handheld");
  if (bytes.empty()) throw SessionError(file + " is empty");
  // Programs and handlers must be in EXE form. A file of another type is converted too if it
  // begins with MZ; otherwise it is installed byte for byte.
  const bool mz = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
  if (type == 'A' || type == 'H' || type == '*' || mz) {
    if (auto problem = exe_form_problem(bytes)) {
      throw SessionError(file + " is not a program in the EXE form that orvel converts: " + *problem);
    }
    bytes = exe_load_module(bytes);
  }
  // Settled only after the conversion, because the handler test looks at the load module and not
  // at the EXE file. What does not pass as a handler becomes a program.
  if (type == '*') type = handler_image_problem(bytes) ? 'A' : 'H';
  if (type == 'H') {
    if (auto problem = handler_image_problem(bytes)) throw SessionError(file + " is no handler: " + *problem);
  }
  const uint16_t segment = machine_.os().install_file(w[1], type, bytes);
  if (installed_) installed_(segment, path(w[3]));
  char line[64];
  std::snprintf(line, sizeof line, "installed %s (%c) at %04X, %zu bytes\n", w[1].c_str(), type, segment,
                bytes.size());
  out_ << line;
  // Keeps the instruction trace's names in step with what is now installed.
  traced_files_ = machine_.os().directory();
}

void Session::download(const Words& w) {
  const std::filesystem::path file = path(w[1]);
  const std::string text = platform::read_mds_text(file);
  // Component files are looked up relative to the MDS file, through the path captured here.
  const auto further = [&file](std::string_view name) { return platform::read_further_mds_file(file, name); };
  const LoadedMds mds = load_mds(machine_.os(), unquoted(w[1]), text, further);
  char line[96];
  if (mds.rom) {
    std::snprintf(line, sizeof line, "ROM of %d KB in directory %d at %04X\n", mds.rom_size_kb, mds.directory_number,
                  mds.base);
    out_ << line;
  }
  for (const LoadedFile& f : mds.files) {
    // Reported for each component separately, with its development system name placed in the MDS
    // file's directory.
    if (installed_) installed_(f.segment, file.parent_path() / f.dev_name);
    std::snprintf(line, sizeof line, "%s %s (%c) at %04X, %u bytes, from %s\n", mds.rom ? "in ROM" : "installed",
                  f.name.c_str(), f.type, f.segment, f.size, f.dev_name.c_str());
    out_ << line;
  }
  traced_files_ = machine_.os().directory();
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
  // AL is the status passed in, shown apart from the AX in r. The time is converted from
  // instructions to milliseconds.
  std::snprintf(line, sizeof line,
                "AL=%02X  AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X  (%.3f ms)\n", status, r.ax,
                r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, machine_.timing().to_seconds(took) * 1000);
  out_ << line;
}

void Session::call(const Words& w) {
  const DirectoryEntry file = file_of(w[1], "", 0);
  const uint16_t entry = hex16(w[2], "entry offset");
  if (file.type != 'A' && file.type != 'H') {
    throw SessionError(w[1] + " is a file of type " + std::string(1, file.type) + ", not a program (A) or a handler (H)");
  }
  // Offsets count from 0, so in a file of 0120h bytes 011Fh is the last one accepted.
  if (entry >= file.size) {
    char text[96];
    std::snprintf(text, sizeof text, "entry %04Xh lies outside %s (%u bytes)", entry, w[1].c_str(), file.size);
    throw SessionError(text);
  }
  const EntryResult r = machine_.call_entry(file.segment, entry, registers_of(w, 3, w.size()));
  print_result(r.status, r.registers, r.took);
}

// The set-up routine NAME: a type A file with the set-up image type.
static void check_setup(Machine& m, const DirectoryEntry& file, const std::string& name) {
  // The type word takes up bytes 4 and 5. A file too short to hold it is treated as having type 0,
  // which avoids reading past its end.
  const uint16_t type = file.size >= 6 ? m.cpu().read16(cpu::SegOff{file.segment, 4}) : 0;
  if (type != setup_image_type) {
    char text[96];
    std::snprintf(text, sizeof text, " is no set-up routine: its image type word is %04Xh, a set-up routine's is %04Xh",
                  type, setup_image_type);
    throw SessionError(name + text);
  }
}

void Session::program(const Words& w) {
  // In "program NAME AX=1 : 41 42" the colon is word 3, so registers come from word 2 and bytes
  // from word 4 on. Without a colon, find gives the end and all remaining words are registers.
  const auto colon = std::find(w.begin() + 2, w.end(), ":");
  Registers in = registers_of(w, 2, static_cast<size_t>(colon - w.begin()));
  const DirectoryEntry file = file_of(w[1], "a program", 'A');
  check_setup(machine_, file, w[1]);
  if (colon != w.end()) {
    machine_.cpu().write_bytes(cpu::SegOff{block_segment, 0}, bytes_of(w, static_cast<size_t>(colon - w.begin()) + 1));
    // ES:BX points to the block just written, replacing an ES or BX set on the command line.
    in.es = block_segment;
    in.bx = 0;
  }
  // The entry offset is read from the image's second word, not assumed to be 0 as in run.
  const uint16_t entry = machine_.cpu().read16(cpu::SegOff{file.segment, 2});
  const Instructions start = machine_.now();
  const Registers out = machine_.far_call(file.segment, entry, in);
  print_result(out.al(), out, machine_.now() - start);
}

void Session::basic(const Words& w) {
  std::vector<BasicArgument> args;
  for (size_t i = 2; i < w.size(); ++i) {
    // A bare "-" leaves the argument out, quoted words are text, and the rest must be decimal
    // numbers up to 65535.
    if (w[i] == "-") {
      args.push_back(BasicArgument::absent());
    } else if (quoted(w[i])) {
      args.push_back(BasicArgument::text(unquoted(w[i])));
    } else {
      args.push_back(BasicArgument::number(static_cast<int>(number(w[i], 10, 0xFFFF, "argument"))));
    }
  }
  const DirectoryEntry file = file_of(w[1], "a program", 'A');
  check_setup(machine_, file, w[1]);
  const BasicResult r = basic_.call(file.segment, args);
  if (r.error) {
    out_ << "BASIC error " << unsigned{*r.error} << "\n";
  } else {
    out_ << "BASIC return\n";
  }
}

void Session::run(const Words& w) {
  const auto file = machine_.os().find_file(w[1]);
  if (!file || file->type != 'A') throw SessionError("no program (type A) " + w[1] + " on the handheld");
  Registers in;
  // The program starts at offset 0 of its segment with DS and ES both set to that segment.
  in.ds = in.es = file->segment;
  const Instructions start = machine_.now();
  const Registers out = machine_.far_call(file->segment, 0, in);
  char line[96];
  std::snprintf(line, sizeof line, "program %s ended with status %02X after %.3f ms\n", w[1].c_str(), out.al(),
                machine_.timing().to_seconds(machine_.now() - start) * 1000);
  out_ << line;
}

void Session::pc(const Words& w) {
  SerialPeer& line = machine_.serial();
  // Takes the pause given just before this command and clears it, so it is not queued a second
  // time as an ordinary pause. It applies to each answer in this command.
  const std::optional<Instructions> delay =
      pause_ ? std::optional<Instructions>(std::exchange(pause_, std::nullopt)->first) : std::nullopt;
  for (size_t i = 1; i < w.size(); ++i) {
    // Lines are counted over the whole session: after a pc command with two answers, the next one
    // starts by waiting for the third line.
    line.wait_for_lines(++pc_lines_, line_end);
    // "none" uses up a line without answering it, so later answers still match their lines.
    if (w[i] != "none") {
      line.wait_until_listening_again();
      if (delay) {
        // The PC takes its time once the handheld is ready for the answer.
        line.pause(*delay);
        // The handheld may have stopped listening during the pause, so the answer waits for it
        // once more.
        line.wait_until_listening();
      }
      // Only the word's first character is sent: an answer beginning with 0 goes out as 1B 5C 30
      // 0D.
      line.send({0x1B, '\\', static_cast<uint8_t>(w[i][0]), line_end});
    }
    note_queued(line, "the PC's answer " + w[i] + " to line " + std::to_string(pc_lines_));
  }
}

void Session::print_lines(std::ostream& out) {
  std::vector<uint8_t> bytes;
  for (const LineChar& c : machine_.serial().received()) {
    bytes.push_back(c.byte);
    // The CR is kept in the line and shown as 0D, and the time printed is that of the CR, not of
    // the line's first character.
    if (c.byte != line_end) continue;
    char at[48];
    std::snprintf(at, sizeof at, "line at %.3f ms: ", machine_.timing().to_seconds(c.at) * 1000);
    out << at << readable_bytes(bytes) << "\n";
    bytes.clear();
  }
  if (!bytes.empty()) out << "unfinished line: " << readable_bytes(bytes) << "\n";
}

void Session::print_beeps(std::ostream& out) {
  for (const Beep& b : machine_.peripheral().beeps()) {
    // A beep still sounding is measured up to now: begun at 100 ms and looked at when the clock
    // shows 250 ms, it is given as 150 ms long.
    const Instructions end = b.end == kNever ? machine_.now() : b.end;
    out << "beep tone " << b.tone << " at " << machine_.timing().to_seconds(b.start) * 1000 << " ms for "
        << machine_.timing().to_seconds(end - b.start) * 1000 << " ms\n";
  }
}

}  // namespace kit::handheld
