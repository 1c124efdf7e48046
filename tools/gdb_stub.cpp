/*
 * Answers gdb's packets for the emulated 8088, one payload at a time. handle() picks the command
 * by its first character, and helpers decode the arguments, work on target_ and return the reply
 * text. The registers table ties the target description to the register packets: both use its
 * positions as register numbers. inserted_ records the breakpoints gdb has set, so that detaching
 * can remove them. Nothing here runs the processor: continue, step, detach and kill are returned
 * as an action for the caller.
 */
#include "tools/gdb_stub.h"

#include "tools/gdb_packets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace kit::gdb {

using cpu::Reg;

namespace {

// Where a register of the description gets its value.
enum class Source { cpu, linear_pc, none };

// One entry of the register table. bits fixes how many hex digits the register takes in g, G, p
// and P packets. For a source other than cpu, reg is not used to find the value.
struct Register {
  const char* name;
  unsigned bits;
  const char* type;
  Source source;
  Reg reg;  // Source::cpu
};

// gdb's register numbers are the positions in this table: the i386 core set
// (its x87 part included, which gdb requires), then the 8088's IP.
constexpr Register registers[] = {
    {"eax", 32, "int32", Source::cpu, Reg::ax},       {"ecx", 32, "int32", Source::cpu, Reg::cx},
    {"edx", 32, "int32", Source::cpu, Reg::dx},       {"ebx", 32, "int32", Source::cpu, Reg::bx},
    {"esp", 32, "int32", Source::cpu, Reg::sp},       {"ebp", 32, "int32", Source::cpu, Reg::bp},
    {"esi", 32, "int32", Source::cpu, Reg::si},       {"edi", 32, "int32", Source::cpu, Reg::di},
    {"eip", 32, "code_ptr", Source::linear_pc, Reg::ip},
    {"eflags", 32, "i386_eflags", Source::cpu, Reg::flags},
    {"cs", 32, "int32", Source::cpu, Reg::cs},        {"ss", 32, "int32", Source::cpu, Reg::ss},
    {"ds", 32, "int32", Source::cpu, Reg::ds},        {"es", 32, "int32", Source::cpu, Reg::es},
    {"fs", 32, "int32", Source::none, Reg::ax},       {"gs", 32, "int32", Source::none, Reg::ax},
    {"st0", 80, "i387_ext", Source::none, Reg::ax},   {"st1", 80, "i387_ext", Source::none, Reg::ax},
    {"st2", 80, "i387_ext", Source::none, Reg::ax},   {"st3", 80, "i387_ext", Source::none, Reg::ax},
    {"st4", 80, "i387_ext", Source::none, Reg::ax},   {"st5", 80, "i387_ext", Source::none, Reg::ax},
    {"st6", 80, "i387_ext", Source::none, Reg::ax},   {"st7", 80, "i387_ext", Source::none, Reg::ax},
    {"fctrl", 32, "int", Source::none, Reg::ax},      {"fstat", 32, "int", Source::none, Reg::ax},
    {"ftag", 32, "int", Source::none, Reg::ax},       {"fiseg", 32, "int", Source::none, Reg::ax},
    {"fioff", 32, "int", Source::none, Reg::ax},      {"foseg", 32, "int", Source::none, Reg::ax},
    {"fooff", 32, "int", Source::none, Reg::ax},      {"fop", 32, "int", Source::none, Reg::ax},
    {"ip", 16, "uint16", Source::cpu, Reg::ip},
};
// These numbers must follow the table: eip is entry 8 and st0 entry 16. ip is taken to be the last
// entry, number 32, so a register added after it would shift ip_number.
constexpr unsigned eip_number = 8;
constexpr unsigned x87_first = 16;
constexpr unsigned ip_number = std::size(registers) - 1;

// The 8088's flags as gdb shows them ("[ IF ZF ]").
constexpr std::pair<const char*, unsigned> flag_bits[] = {{"CF", 0}, {"PF", 2},  {"AF", 4},  {"ZF", 6}, {"SF", 7},
                                                          {"TF", 8}, {"IF", 9}, {"DF", 10}, {"OF", 11}};

// Builds the description gdb reads at connection. Each register carries its table position as
// regnum, so gdb's numbering and the packets cannot drift apart.
std::string make_target_xml() {
  std::string x =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target version=\"1.0\">\n"
      "<architecture>i8086</architecture>\n<osabi>none</osabi>\n<feature name=\"org.gnu.gdb.i386.core\">\n"
      "<flags id=\"i386_eflags\" size=\"4\">\n";
  for (const auto& [name, bit] : flag_bits) {
    x += "<field name=\"" + std::string(name) + "\" start=\"" + std::to_string(bit) + "\" end=\"" +
         std::to_string(bit) + "\"/>\n";
  }
  x += "</flags>\n";
  for (unsigned i = 0; i < std::size(registers); ++i) {
    // ip is not part of gdb's i386 core set, so the core feature is closed and ip gets one of its
    // own.
    if (i == ip_number) x += "</feature>\n<feature name=\"org.orvel-kit.real-mode\">\n";
    const Register& r = registers[i];
    x += "<reg name=\"" + std::string(r.name) + "\" bitsize=\"" + std::to_string(r.bits) + "\" type=\"" + r.type +
         "\" regnum=\"" + std::to_string(i) + "\"" + (i >= x87_first && i < ip_number ? " group=\"float\"" : "") +
         "/>\n";
  }
  x += "</feature>\n</target>\n";
  return x;
}

// Little-endian bytes of a register value, zero-extended to the register's width.
std::string register_hex(uint32_t value, unsigned bits) {
  // 1234h in 32 bits gives "34120000"; an 80-bit register gives 20 digits. The limit of four bytes
  // keeps the shift below the 32 bits of value.
  std::vector<uint8_t> bytes(bits / 8, 0);
  for (size_t i = 0; i < bytes.size() && i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return hex(bytes.data(), bytes.size());
}

// The reverse of register_hex. Bytes after the fourth are ignored, which matters only for the
// 80-bit x87 registers, and those do not keep a written value.
uint32_t little_endian(const std::vector<uint8_t>& bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i) v |= uint32_t{bytes[i]} << (8 * i);
  return v;
}

// "A,B" (and the rest after an optional ':') split into numbers.
struct AddressLength {
  uint32_t address;
  uint32_t length;
  std::string_view rest;
};

// "100,2:9090" gives address 100h, length 2 and rest "9090". The colon is looked for only after
// the comma; without one the length runs to the end and rest is empty. rest points into args and
// is valid only as long as the packet.
std::optional<AddressLength> address_length(std::string_view args) {
  const size_t comma = args.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const size_t colon = args.find(':', comma);
  const auto address = hex_number(args.substr(0, comma));
  const auto length = hex_number(args.substr(comma + 1, colon == std::string_view::npos ? colon : colon - comma - 1));
  if (!address || !length) return std::nullopt;
  return AddressLength{*address, *length, colon == std::string_view::npos ? std::string_view{} : args.substr(colon + 1)};
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// gdb takes an E reply as a failure, while an empty reply means the command is not supported. The
// two must not be mixed up.
constexpr char error_reply[] = "E01";
// The largest memory read answered at once: its hex fits the packet size offered.
constexpr uint32_t max_read = 0x1000;
// PacketSize is in hex and equals PacketReader::max_packet; a larger offer would invite packets
// the reader drops.
constexpr char supported[] =
    "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+";

}  // namespace

// Built on the first call and kept in a static string, so the returned view stays valid between
// the partial reads.
std::string_view GdbStub::target_xml() {
  static const std::string xml = make_target_xml();
  return xml;
}

// The numbers after T are signals: 02 is SIGINT and 05 SIGTRAP. The part behind them tells gdb the
// cause, so that it can match the stop to its own breakpoint or watchpoint. An exit code of 3
// gives "W03".
std::string GdbStub::stop_reply(const Stop& stop) {
  char text[48];
  switch (stop.kind) {
    case Stop::exited:
      std::snprintf(text, sizeof text, "W%02x", stop.exit_code);
      return text;
    case Stop::interrupt:
      return "T02";
    case Stop::step:
      return "T05";
    case Stop::breakpoint:
      return stop.what == BreakKind::software ? "T05swbreak:;" : "T05hwbreak:;";
    case Stop::watchpoint: {
      const char* name = stop.what == BreakKind::read ? "rwatch" : stop.what == BreakKind::access ? "awatch" : "watch";
      std::snprintf(text, sizeof text, "T05%s:%x;", name, stop.address);
      return text;
    }
  }
  return "T05";
}

// The number indexes the table unchecked; callers must have compared it with the table's size. eip
// is the linear address, 12345h for 1000:2345, while ip gives the bare offset.
uint32_t GdbStub::register_value(unsigned number) const {
  const Register& r = registers[number];
  switch (r.source) {
    case Source::cpu:
      return target_.get(r.reg);
    case Source::linear_pc:
      return linear_pc(target_.get(Reg::cs), target_.get(Reg::ip));
    case Source::none:
      break;
  }
  return 0;
}

// Registers without a counterpart on the 8088 take the write and keep 0.
bool GdbStub::set_register(unsigned number, uint32_t value) {
  const Register& r = registers[number];
  if (r.source == Source::cpu) {
    target_.set(r.reg, static_cast<uint16_t>(value));
  } else if (r.source == Source::linear_pc) {
    // CS is kept if the address lies in its 64 KB. With CS = 1000h, 12345h sets IP to 2345h. With
    // CS = 2000h the same address lies below the segment, so CS becomes 1234h and IP 5.
    const uint32_t base = uint32_t{target_.get(Reg::cs)} * 16;
    if (value >= base && value - base <= 0xFFFF) {
      target_.set(Reg::ip, static_cast<uint16_t>(value - base));
    } else {
      target_.set(Reg::cs, static_cast<uint16_t>(value >> 4));
      target_.set(Reg::ip, static_cast<uint16_t>(value & 15));
    }
  }
  return true;
}

std::string GdbStub::read_registers() const {
  std::string s;
  // All registers in table order without separators, so the widths alone tell gdb where one ends.
  for (unsigned i = 0; i < std::size(registers); ++i) s += register_hex(register_value(i), registers[i].bits);
  return s;
}

// eip last, once CS has its new value.
bool GdbStub::write_registers(std::string_view digits) {
  // Every value is decoded before the first is set, so a malformed packet changes no register. A
  // packet that ends early at a register boundary is accepted and sets just the registers it
  // covers.
  std::vector<std::pair<unsigned, uint32_t>> values;
  size_t at = 0;
  for (unsigned i = 0; i < std::size(registers) && at < digits.size(); ++i) {
    const size_t width = registers[i].bits / 4;
    if (at + width > digits.size()) return false;
    const auto bytes = unhex(digits.substr(at, width));
    if (!bytes) return false;
    values.emplace_back(i, little_endian(*bytes));
    at += width;
  }
  // set_register picks IP relative to the current CS, so eip set in table order would be judged
  // against the old segment.
  std::stable_partition(values.begin(), values.end(), [](const auto& v) { return v.first != eip_number; });
  for (const auto& [number, value] : values) set_register(number, value);
  return true;
}

std::string GdbStub::read_memory(std::string_view args) const {
  const auto a = address_length(args);
  if (!a) return error_reply;
  // This check also keeps the subtraction below from wrapping.
  if (a->address >= cpu::Cpu::memory_size) return error_reply;
  // A read that runs past the end gives the bytes up to it, as gdb expects.
  const uint32_t length = std::min({a->length, max_read, cpu::Cpu::memory_size - a->address});
  std::vector<uint8_t> bytes(length);
  if (!target_.read_memory(a->address, bytes)) return error_reply;
  return hex(bytes.data(), bytes.size());
}

// M carries hex digits, X raw bytes with escapes; from the decoded bytes on, both are handled
// alike.
std::string GdbStub::write_memory(std::string_view args, bool binary) {
  const auto a = address_length(args);
  if (!a) return error_reply;
  std::vector<uint8_t> bytes;
  if (binary) {
    bytes = unescape(a->rest);
  } else {
    auto decoded = unhex(a->rest);
    if (!decoded) return error_reply;
    bytes = std::move(*decoded);
  }
  // The length counts decoded bytes, so an escaped pair in an X packet counts as one.
  if (bytes.size() != a->length) return error_reply;
  // gdb sends an X packet of length 0 to find out whether binary writes are supported, so this is
  // a success whatever the address.
  if (bytes.empty()) return "OK";
  // A write past the end is refused whole, unlike a read, which is cut short. Subtracting from the
  // memory size avoids the overflow that address plus length could have.
  if (a->address >= cpu::Cpu::memory_size || bytes.size() > cpu::Cpu::memory_size - a->address) return error_reply;
  return target_.write_memory(a->address, bytes) ? "OK" : error_reply;
}

// "T,ADDR,KIND" (KIND: a breakpoint's size in bytes, a watchpoint's length).
std::string GdbStub::breakpoint(std::string_view args, bool insert) {
  const size_t comma = args.find(',');
  const auto type = hex_number(args.substr(0, comma));
  // Types 0 to 4 are cast straight to BreakKind below, so the enum must keep the protocol's order.
  // A higher type gets the empty reply for "not supported".
  if (comma == std::string_view::npos || !type || *type > 4) return "";
  const auto a = address_length(args.substr(comma + 1));
  if (!a || a->address >= cpu::Cpu::memory_size) return error_reply;
  const auto kind = static_cast<BreakKind>(*type);
  const bool is_watch = kind >= BreakKind::write;
  // A breakpoint's KIND is replaced by 1, so insertion and removal match whatever size gdb names.
  // A watchpoint keeps its length as part of its identity.
  const uint32_t length = is_watch ? a->length : 1;
  if (is_watch && (length == 0 || length > cpu::Cpu::memory_size - a->address)) return error_reply;
  const auto same = [&](const Inserted& i) { return i.kind == kind && i.linear == a->address && i.length == length; };
  if (insert) {
    // Recorded only after the target has accepted it, so inserted_ holds no breakpoint the target
    // refused.
    if (!target_.insert(kind, a->address, length)) return error_reply;
    inserted_.push_back({kind, a->address, length});
    return "OK";
  }
  const auto it = std::find_if(inserted_.begin(), inserted_.end(), same);
  if (it == inserted_.end()) return error_reply;
  // One entry goes per removal: after two equal insertions, two removals are answered in turn and
  // a third is an error.
  inserted_.erase(it);
  return target_.remove(kind, a->address, length) ? "OK" : error_reply;
}

// The target's answers are ignored, so one failed removal does not keep the others in place.
void GdbStub::remove_all() {
  for (const Inserted& i : inserted_) target_.remove(i.kind, i.linear, i.length);
  inserted_.clear();
}

std::string GdbStub::query(std::string_view p) {
  if (starts_with(p, "qSupported")) return supported;
  if (p == "qAttached") return "1";  // quitting gdb detaches: the session goes on
  if (starts_with(p, "qSymbol")) return "OK";
  constexpr std::string_view features = "qXfer:features:read:target.xml:";
  if (starts_with(p, features)) {
    // Offset and length are hex. For a text of 5000 bytes, "0,ffb" returns 4091 bytes after 'm'
    // (more follows), and "ffb,ffb" the last 909 after 'l'. An offset at or past the end gives a
    // bare 'l'.
    const auto a = address_length(p.substr(features.size()));
    if (!a) return error_reply;
    const std::string_view xml = target_xml();
    if (a->address >= xml.size()) return "l";
    const std::string_view part = xml.substr(a->address, a->length);
    return (a->address + part.size() < xml.size() ? "m" : "l") + std::string(part);
  }
  if (starts_with(p, "qXfer:")) return "E00";
  if (starts_with(p, "qRcmd,")) {
    // The text of gdb's "monitor" command comes as hex and its output goes back as hex. Without
    // output the reply must be "OK", since an empty one would mean that the command is unknown.
    const auto command = unhex(p.substr(6));
    if (!command) return error_reply;
    const std::string output = target_.monitor(std::string(command->begin(), command->end()));
    return output.empty() ? "OK" : hex(output);
  }
  return "";
}

// c/s [ADDR], C/S SIG[;ADDR] (the signal means nothing to the 8088), and
// vCont, whose first action counts: there is one thread.
Answer GdbStub::resume(std::string_view p) {
  Answer a;
  // A resume has no immediate reply: gdb waits for the stop reply that tells why the target
  // stopped.
  a.has_reply = false;
  char what = p[0];
  std::string_view address;
  if (what == 'v') {
    // In "vCont;s:1;c" the 's' counts and the rest is ignored. An empty action becomes '?', which
    // the switch below does not know, so it gets the empty reply.
    const std::string_view action = p.substr(std::string_view("vCont;").size());
    what = action.empty() ? '?' : action[0];
  } else if (what == 'C' || what == 'S') {
    const size_t semicolon = p.find(';');
    if (semicolon != std::string_view::npos) address = p.substr(semicolon + 1);
  } else {
    address = p.substr(1);
  }
  if (!address.empty()) {
    // A bad address is refused before the program counter changes or the target resumes.
    const auto at = hex_number(address);
    if (!at) return Answer{Action::stay, true, error_reply};
    set_register(eip_number, *at);
  }
  switch (what) {
    case 'c':
    case 'C':
      a.action = Action::resume;
      return a;
    case 's':
    case 'S':
      a.action = Action::step;
      return a;
  }
  return Answer{Action::stay, true, ""};
}

// Cases that set neither action nor has_reply leave Answer's defaults in force. p must stay valid
// during the call, as the helpers work on views into it.
Answer GdbStub::handle(std::string_view p) {
  if (p.empty()) return {};
  Answer a;
  switch (p[0]) {
    case '?':
      a.reply = stop_reply(last_stop_);
      return a;
    case 'g':
      a.reply = read_registers();
      return a;
    case 'G':
      a.reply = write_registers(p.substr(1)) ? "OK" : error_reply;
      return a;
    case 'p': {
      const auto n = hex_number(p.substr(1));
      // The number is hex: "p20" asks for register 32, ip. The range check comes first because
      // register_value does not make one.
      a.reply = n && *n < std::size(registers) ? register_hex(register_value(*n), registers[*n].bits) : error_reply;
      return a;
    }
    case 'P': {
      const size_t eq = p.find('=');
      // "P8=45230100" sets eip to 12345h. The '=' cannot be at position 0, where the 'P' stands,
      // so eq - 1 does not wrap. The digits must fill the register's exact width, four for ip and
      // eight for eip.
      const auto n = hex_number(p.substr(1, eq == std::string_view::npos ? eq : eq - 1));
      const auto bytes = eq == std::string_view::npos ? std::nullopt : unhex(p.substr(eq + 1));
      const bool good = n && *n < std::size(registers) && bytes && bytes->size() == registers[*n].bits / 8;
      a.reply = good && set_register(*n, little_endian(*bytes)) ? "OK" : error_reply;
      return a;
    }
    case 'm':
      a.reply = read_memory(p.substr(1));
      return a;
    case 'M':
    case 'X':
      a.reply = write_memory(p.substr(1), p[0] == 'X');
      return a;
    case 'Z':
    case 'z':
      a.reply = breakpoint(p.substr(1), p[0] == 'Z');
      return a;
    case 'c':
    case 'C':
    case 's':
    case 'S':
      return resume(p);
    case 'D':
      // Breakpoints go first, as nobody would be left to handle their stops after the detach.
      remove_all();
      a.action = Action::detach;
      a.reply = "OK";
      return a;
    case 'k':
      a.action = Action::kill;
      // gdb expects no answer to 'k'; the newer vKill below does get an "OK".
      a.has_reply = false;
      return a;
    case 'H':
    case 'T':
      // Choosing a thread or asking whether it is alive succeeds for whatever thread is named, as
      // there is only one.
      a.reply = "OK";
      return a;
    case 'q':
      a.reply = query(p);
      return a;
    case 'Q':
      if (p == "QStartNoAckMode") {
        a.reply = "OK";
        // Only a flag for the caller: acknowledgements belong to the transport and are not sent
        // from here.
        a.no_ack = true;
      }
      return a;
    case 'v':
      if (p == "vCont?") {
        a.reply = "vCont;c;C;s;S";
      } else if (starts_with(p, "vCont;")) {
        return resume(p);
      } else if (starts_with(p, "vKill")) {
        a.action = Action::kill;
        a.reply = "OK";
      }
      return a;
  }
  return a;
}

}  // namespace kit::gdb
