// The 8088's instructions: decode, execute, flags and clock cycles.
//
// Cycles: the documented timing of each form as the 8086 runs it from a full
// queue (where the captured suite shows another count throughout, that one),
// the effective-address cycles of a memory operand, 2 for a segment prefix,
// and 4 for every word that goes over the 8-bit bus (mem16, put16 and the
// word ports), which is all that sets the 8088 apart; where the timing
// depends on the data (multiply, divide, shifts by CL) the common case.
#include "platform/cpu/cpu.h"

#include <array>
#include <bit>

namespace kit::cpu {

namespace {

enum : unsigned { ax, cx, dx, bx, sp, bp, si, di };
enum : unsigned { es, cs, ss, ds };
constexpr uint32_t address_mask = Cpu::memory_size - 1;

constexpr uint16_t CF = Flag::carry, PF = Flag::parity, AF = Flag::auxiliary, ZF = Flag::zero, SF = Flag::sign,
                   TF = Flag::trap, IF = Flag::interrupt, DF = Flag::direction, OF = Flag::overflow;
constexpr uint16_t arithmetic_flags = CF | PF | AF | ZF | SF | OF;

constexpr std::array<uint8_t, 256> parity_table = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = std::popcount(i) % 2 == 0 ? PF : 0;
  return t;
}();

template <typename T> constexpr unsigned bits = sizeof(T) * 8;
template <typename T> constexpr uint32_t sign_bit = 1u << (bits<T> - 1);

}  // namespace

// ---- fetching and memory -------------------------------------------------

[[gnu::always_inline]] inline uint8_t Cpu::fetch8() { return static_cast<uint8_t>(memory_[(code_base_ + ip_++) & address_mask]); }

[[gnu::always_inline]] inline uint16_t Cpu::fetch16() {
  const uint8_t low = fetch8();
  return static_cast<uint16_t>(low | fetch8() << 8);
}

// AL CL DL BL AH CH DH BH: the low and high halves of AX CX DX BX.
inline uint8_t Cpu::reg8(unsigned i) const { return static_cast<uint8_t>(r_[i & 3] >> ((i & 4) << 1)); }

inline void Cpu::set_reg8(unsigned i, uint8_t value) {
  uint16_t& r = r_[i & 3];
  r = i & 4 ? static_cast<uint16_t>((r & 0x00FF) | value << 8) : static_cast<uint16_t>((r & 0xFF00) | value);
}

inline uint32_t Cpu::data_base(unsigned default_segment) const {
  return uint32_t{s_[segment_override_ >= 0 ? static_cast<unsigned>(segment_override_) : default_segment]} << 4;
}

inline void Cpu::watch_access(uint32_t linear, unsigned size, WatchKind kind) {
  if (watching_) [[unlikely]] watch(linear, size, kind);
}

// A word costs the 8088 a second bus cycle (an 8086 only at an odd address).
inline void Cpu::word_transfer(uint32_t address) { cycles_ += ((address | eight_bit_bus_) & 1) << 2; }

[[gnu::always_inline]] inline uint8_t Cpu::mem8(uint32_t base, uint16_t off) {
  const uint32_t a = (base + off) & address_mask;
  watch_access(a, 1, WatchKind::read);
  return static_cast<uint8_t>(memory_[a]);
}

// A word at offset FFFFh takes its high byte from offset 0 of the segment.
[[gnu::always_inline]] inline uint16_t Cpu::mem16(uint32_t base, uint16_t off) {
  const uint32_t a = (base + off) & address_mask;
  word_transfer(a);
  if (off != 0xFFFF && a != address_mask) [[likely]] {
    watch_access(a, 2, WatchKind::read);
    return static_cast<uint16_t>(memory_[a] | memory_[a + 1] << 8);
  }
  return static_cast<uint16_t>(mem8(base, off) | mem8(base, static_cast<uint16_t>(off + 1)) << 8);
}

[[gnu::always_inline]] inline void Cpu::put8(uint32_t base, uint16_t off, uint8_t value) {
  const uint32_t a = (base + off) & address_mask;
  watch_access(a, 1, WatchKind::write);
  memory_[a] = static_cast<char8_t>(value);
}

[[gnu::always_inline]] inline void Cpu::put16(uint32_t base, uint16_t off, uint16_t value) {
  const uint32_t a = (base + off) & address_mask;
  word_transfer(a);
  if (off != 0xFFFF && a != address_mask) [[likely]] {
    watch_access(a, 2, WatchKind::write);
    memory_[a] = static_cast<char8_t>(value);
    memory_[a + 1] = static_cast<char8_t>(value >> 8);
    return;
  }
  put8(base, off, static_cast<uint8_t>(value));
  put8(base, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

[[gnu::always_inline]] inline void Cpu::push(uint16_t value) {
  r_[sp] = static_cast<uint16_t>(r_[sp] - 2);
  put16(uint32_t{s_[ss]} << 4, r_[sp], value);
}

[[gnu::always_inline]] inline uint16_t Cpu::pop() {
  const uint16_t v = mem16(uint32_t{s_[ss]} << 4, r_[sp]);
  r_[sp] = static_cast<uint16_t>(r_[sp] + 2);
  return v;
}

// ModR/M: the register field, and the register or memory operand with the
// effective-address cycles of its form.  Index 8 of r_ is always 0: the
// forms with one register add it as their second.
[[gnu::always_inline]] inline Cpu::Operand Cpu::decode(uint8_t modrm) {
  static constexpr uint8_t first[8] = {bx, bx, bp, bp, si, di, bp, bx};
  static constexpr uint8_t second[8] = {si, di, si, di, 8, 8, 8, 8};
  static constexpr uint8_t ea_cycles[8] = {7, 8, 8, 7, 5, 5, 5, 5};
  Operand o{};
  o.reg = (modrm >> 3) & 7;
  o.rm = modrm & 7;
  const unsigned mod = modrm >> 6;
  if (mod == 3) return o;
  o.memory = true;
  if (mod == 0 && o.rm == 6) {
    o.off = fetch16();
    o.base = data_base(ds);
    cycles_ += 6;
    return o;
  }
  uint16_t off = static_cast<uint16_t>(r_[first[o.rm]] + r_[second[o.rm]]);
  unsigned cycles = ea_cycles[o.rm];
  if (mod == 1) {
    off = static_cast<uint16_t>(off + static_cast<int8_t>(fetch8()));
    cycles += 4;
  } else if (mod == 2) {
    off = static_cast<uint16_t>(off + fetch16());
    cycles += 4;
  }
  cycles_ += cycles;
  // BP as a base register addresses the stack segment.
  o.base = data_base((0x4C >> o.rm) & 1 ? ss : ds);
  o.off = off;
  return o;
}

[[gnu::always_inline]] inline uint8_t Cpu::get8(const Operand& o) { return o.memory ? mem8(o.base, o.off) : reg8(o.rm); }
[[gnu::always_inline]] inline uint16_t Cpu::get16(const Operand& o) { return o.memory ? mem16(o.base, o.off) : r_[o.rm]; }

[[gnu::always_inline]] inline void Cpu::set8(const Operand& o, uint8_t value) {
  if (o.memory) {
    put8(o.base, o.off, value);
  } else {
    set_reg8(o.rm, value);
  }
}

[[gnu::always_inline]] inline void Cpu::set16(const Operand& o, uint16_t value) {
  if (o.memory) {
    put16(o.base, o.off, value);
  } else {
    r_[o.rm] = value;
  }
}

// ---- flags and arithmetic ------------------------------------------------

template <typename T> inline void Cpu::set_szp(T value) {
  flags_ = static_cast<uint16_t>((flags_ & ~(SF | ZF | PF)) | parity_table[value & 0xFF] | (value == 0 ? ZF : 0) |
                                 (value & sign_bit<T> ? SF : 0));
}

// The eight operations of opcodes 00h-3Fh and group 1: ADD OR ADC SBB AND SUB XOR CMP.
template <typename T> [[gnu::always_inline]] inline T Cpu::alu(unsigned op, T a, T b) {
  uint32_t r;
  uint16_t f = 0;
  switch (op) {
    case 0:
    case 2: {
      const uint32_t carry = op == 2 ? (flags_ & CF) : 0;
      r = uint32_t{a} + b + carry;
      if (r >> bits<T> & 1) f |= CF;
      if ((a ^ r) & (b ^ r) & sign_bit<T>) f |= OF;
      f |= (a ^ b ^ r) & AF;
      break;
    }
    case 3:
    case 5:
    case 7: {
      const uint32_t borrow = op == 3 ? (flags_ & CF) : 0;
      r = uint32_t{a} - b - borrow;
      if (r >> bits<T> & 1) f |= CF;
      if ((a ^ b) & (a ^ r) & sign_bit<T>) f |= OF;
      f |= (a ^ b ^ r) & AF;
      break;
    }
    case 1: r = a | b; break;
    case 4: r = a & b; break;
    default: r = a ^ b; break;
  }
  const T result = static_cast<T>(r);
  flags_ = static_cast<uint16_t>((flags_ & ~arithmetic_flags) | f);
  set_szp(result);
  return result;
}

template <typename T> inline T Cpu::inc_dec(T value, bool dec) {
  const T r = static_cast<T>(dec ? value - 1 : value + 1);
  uint16_t f = flags_ & ~(OF | AF);
  if (dec ? value == sign_bit<T> : r == sign_bit<T>) f |= OF;
  f |= (value ^ r) & AF;
  flags_ = f;
  set_szp(r);
  return r;
}

// Group 2: ROL ROR RCL RCR SHL SHR SETMO SAR, by `count` (the 8088 shifts by
// the whole of CL, one bit at a time, the last step leaving OF).
template <typename T> inline T Cpu::shift(unsigned op, T value, unsigned count) {
  if (count == 0) return value;
  constexpr uint32_t top = sign_bit<T>;
  uint32_t v = value;
  uint16_t f = flags_;
  auto carry = [&](bool on) { f = static_cast<uint16_t>(on ? f | CF : f & ~CF); };
  auto overflow = [&](bool on) { f = static_cast<uint16_t>(on ? f | OF : f & ~OF); };
  switch (op) {
    case 0:  // ROL
      for (unsigned i = 0; i < count; ++i) v = ((v << 1) | (v & top ? 1 : 0)) & (top * 2 - 1);
      carry(v & 1);
      overflow(((v & top) != 0) != ((v & 1) != 0));
      flags_ = f;
      return static_cast<T>(v);
    case 1:  // ROR
      for (unsigned i = 0; i < count; ++i) v = (v >> 1) | (v & 1 ? top : 0);
      carry(v & top);
      overflow(((v & top) != 0) != ((v & (top >> 1)) != 0));
      flags_ = f;
      return static_cast<T>(v);
    case 2:  // RCL
      for (unsigned i = 0; i < count; ++i) {
        const bool out = v & top;
        v = ((v << 1) | (f & CF)) & (top * 2 - 1);
        carry(out);
      }
      overflow(((v & top) != 0) != ((f & CF) != 0));
      flags_ = f;
      return static_cast<T>(v);
    case 3:  // RCR
      for (unsigned i = 0; i < count; ++i) {
        const bool out = v & 1;
        v = (v >> 1) | (f & CF ? top : 0);
        carry(out);
      }
      overflow(((v & top) != 0) != ((v & (top >> 1)) != 0));
      flags_ = f;
      return static_cast<T>(v);
    default: break;
  }
  uint32_t before = v;
  for (unsigned i = 0; i < count; ++i) {
    before = v;
    switch (op) {
      case 4: carry(v & top); v = (v << 1) & (top * 2 - 1); break;                  // SHL
      case 5: carry(v & 1); v >>= 1; break;                                          // SHR
      case 6: carry(false); v = top * 2 - 1; break;                                  // SETMO
      default: carry(v & 1); v = (v >> 1) | (v & top); break;                        // SAR
    }
  }
  switch (op) {
    case 4: overflow(((v & top) != 0) != ((f & CF) != 0)); break;
    case 5: overflow(before & top); break;
    default: overflow(false); break;
  }
  // AF as the 8088 leaves it: bit 4 of the result of a SHL by 1, else clear.
  f = static_cast<uint16_t>(f & ~AF);
  if (op == 4 && count == 1) f |= v & AF;
  flags_ = f;
  set_szp(static_cast<T>(v));
  return static_cast<T>(v);
}

[[gnu::always_inline]] inline bool Cpu::condition(unsigned code) const {
  bool c;
  switch (code >> 1) {
    case 0: c = flags_ & OF; break;
    case 1: c = flags_ & CF; break;
    case 2: c = flags_ & ZF; break;
    case 3: c = flags_ & (CF | ZF); break;
    case 4: c = flags_ & SF; break;
    case 5: c = flags_ & PF; break;
    case 6: c = ((flags_ & SF) != 0) != ((flags_ & OF) != 0); break;
    default: c = (flags_ & ZF) || ((flags_ & SF) != 0) != ((flags_ & OF) != 0); break;
  }
  return (code & 1) ? !c : c;
}

// ---- interrupts and ports -----------------------------------------------

void Cpu::enter_vector(uint8_t vector) {
  push(flags_);
  push(s_[cs]);
  push(ip_);
  flags_ &= static_cast<uint16_t>(~(IF | TF));
  const uint16_t entry = static_cast<uint16_t>(vector * 4);
  ip_ = mem16(0, entry);
  s_[cs] = mem16(0, static_cast<uint16_t>(entry + 2));
  code_segment_loaded();
}

void Cpu::software_interrupt(uint8_t vector) {
  cycles_ += 51;
  InterruptHandler& own = interrupt_handlers_[vector];
  InterruptHandler& handler = own ? own : other_interrupt_;
  if (handler) {
    handler(*this, vector);
  } else {
    enter_vector(vector);
  }
}

// The 8088 enters vector 0 with the address of the next instruction.
void Cpu::divide_error() { software_interrupt(0); }

uint16_t Cpu::port_in(uint16_t port, unsigned size) {
  if (size == 2) word_transfer(port);
  if (!port_in_) return size == 1 ? 0xFF : 0xFFFF;
  return port_in_(*this, port, size);
}

void Cpu::port_out(uint16_t port, unsigned size, uint16_t value) {
  if (size == 2) word_transfer(port);
  if (port_out_) port_out_(*this, port, size, value);
}

inline void Cpu::load_flags(uint16_t value) {
  flags_ = static_cast<uint16_t>((value & 0x0FD5) | 0xF002);
  if ((flags_ & TF) || (interrupt_line_ && (flags_ & IF))) next_stop_ = 0;
}

// ---- group 3: TEST NOT NEG MUL IMUL DIV IDIV ---------------------------

template <typename T> void Cpu::group3(const Operand& o, uint8_t rep) {
  using Wide = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;
  using Signed = std::make_signed_t<T>;
  using SignedWide = std::make_signed_t<Wide>;
  const bool mem = o.memory;
  const T value = sizeof(T) == 1 ? static_cast<T>(get8(o)) : static_cast<T>(get16(o));
  auto store = [&](T v) {
    if constexpr (sizeof(T) == 1) set8(o, v); else set16(o, v);
  };
  // The accumulator pair: AL/AH as AX for bytes, AX/DX for words.
  auto low = [&]() -> T { return sizeof(T) == 1 ? static_cast<T>(r_[ax] & 0xFF) : static_cast<T>(r_[ax]); };
  auto dividend = [&]() -> Wide {
    return sizeof(T) == 1 ? static_cast<Wide>(r_[ax]) : static_cast<Wide>(uint32_t{r_[dx]} << 16 | r_[ax]);
  };
  auto put_pair = [&](T lo, T hi) {
    if constexpr (sizeof(T) == 1) {
      r_[ax] = static_cast<uint16_t>(hi << 8 | lo);
    } else {
      r_[ax] = lo;
      r_[dx] = hi;
    }
  };
  switch (o.reg) {
    case 0:
    case 1: {  // TEST (reg 1 is the same on the 8088)
      const T imm = sizeof(T) == 1 ? static_cast<T>(fetch8()) : static_cast<T>(fetch16());
      alu<T>(4, value, imm);
      cycles_ += mem ? 11 : 5;
      return;
    }
    case 2:
      store(static_cast<T>(~value));
      cycles_ += mem ? 16 : 3;
      return;
    case 3:
      store(alu<T>(5, 0, value));
      cycles_ += mem ? 16 : 3;
      return;
    case 4: {  // MUL
      const Wide product = static_cast<Wide>(Wide{low()} * Wide{value});
      const T hi = static_cast<T>(product >> bits<T>);
      put_pair(static_cast<T>(product), hi);
      flags_ = static_cast<uint16_t>(flags_ & ~(CF | OF | AF));
      if (hi) flags_ |= CF | OF;
      set_szp(hi);
      cycles_ += (sizeof(T) == 1 ? 70 : 118) + (mem ? 6 : 0);
      return;
    }
    case 5: {  // IMUL; a REP prefix makes the 8088 negate the product
      SignedWide product = static_cast<SignedWide>(static_cast<Signed>(low())) * static_cast<Signed>(value);
      if (rep) product = static_cast<SignedWide>(-product);
      const T lo = static_cast<T>(product), hi = static_cast<T>(static_cast<Wide>(product) >> bits<T>);
      put_pair(lo, hi);
      flags_ = static_cast<uint16_t>(flags_ & ~(CF | OF | AF));
      if (product != static_cast<Signed>(lo)) flags_ |= CF | OF;
      set_szp(hi);
      cycles_ += (sizeof(T) == 1 ? 80 : 128) + (mem ? 6 : 0);
      return;
    }
    case 6: {  // DIV
      cycles_ += (sizeof(T) == 1 ? 80 : 144) + (mem ? 6 : 0);
      const Wide n = dividend();
      if (value == 0 || (n / value) >> bits<T>) {
        divide_error();
        return;
      }
      put_pair(static_cast<T>(n / value), static_cast<T>(n % value));
      return;
    }
    default: {  // IDIV; a REP prefix makes the 8088 negate the quotient
      cycles_ += (sizeof(T) == 1 ? 101 : 165) + (mem ? 6 : 0);
      const SignedWide n = static_cast<SignedWide>(dividend());
      const Signed d = static_cast<Signed>(value);
      if (d == 0) {
        divide_error();
        return;
      }
      const int64_t q = static_cast<int64_t>(n) / d;
      const int64_t limit = int64_t{1} << (bits<T> - 1);
      // The 8088 refuses the most negative quotient as well.
      if (q >= limit || q <= -limit) {
        divide_error();
        return;
      }
      const int64_t quotient = rep ? -q : q;
      put_pair(static_cast<T>(quotient), static_cast<T>(static_cast<int64_t>(n) % d));
      return;
    }
  }
}

// ---- group 5 (FF) and its byte-sized shadow (FE reg 2-7) ----------------

void Cpu::group5(const Operand& o, bool byte_operand) {
  auto value = [&]() -> uint16_t {
    if (byte_operand) return static_cast<uint16_t>(0xFF00 | get8(o));
    return get16(o);
  };
  switch (o.reg) {
    case 2: {  // CALL near indirect
      const uint16_t target = value();
      push(ip_);
      ip_ = target;
      cycles_ += o.memory ? 21 : 16;
      return;
    }
    case 3: {  // CALL far indirect
      const uint16_t offset = value();
      const uint16_t segment = o.memory ? mem16(o.base, static_cast<uint16_t>(o.off + 2)) : s_[cs];
      push(s_[cs]);
      push(ip_);
      s_[cs] = segment;
      code_segment_loaded();
      ip_ = offset;
      cycles_ += 37;
      return;
    }
    case 4:
      ip_ = value();
      cycles_ += o.memory ? 18 : 11;
      return;
    case 5: {
      const uint16_t offset = value();
      s_[cs] = o.memory ? mem16(o.base, static_cast<uint16_t>(o.off + 2)) : s_[cs];
      code_segment_loaded();
      ip_ = offset;
      cycles_ += 24;
      return;
    }
    default: {  // PUSH (reg 7 is the same on the 8088); PUSH SP pushes the new SP
      if (!o.memory && o.rm == sp && !byte_operand) {
        r_[sp] = static_cast<uint16_t>(r_[sp] - 2);
        put16(uint32_t{s_[ss]} << 4, r_[sp], r_[sp]);
      } else {
        push(value());
      }
      cycles_ += o.memory ? 16 : 11;
      return;
    }
  }
}

// ---- string instructions -------------------------------------------------

// One iteration of MOVS CMPS STOS LODS SCAS.  Under a REP prefix the
// instruction is begun again (IP back at its prefixes) until a visit finds
// CX at 0 or, for CMPS and SCAS, a comparison goes against the prefix.  Each
// visit counts as an instruction, and an interrupt can come between two.
template <typename T> void Cpu::string_op(uint8_t opcode, uint8_t rep, uint16_t start_ip) {
  const int step = (flags_ & DF) ? -static_cast<int>(sizeof(T)) : static_cast<int>(sizeof(T));
  if (rep) {
    if (!rep_going_) cycles_ += 9;
    // The visit that finds CX at 0 after the last iteration costs no clocks
    // of its own: they are part of the start-up above.
    if (r_[cx] == 0) {
      rep_going_ = false;
      return;
    }
  }
  const uint32_t source = data_base(ds);
  const uint32_t dest = uint32_t{s_[es]} << 4;
  auto load = [&](uint32_t base, uint16_t off) -> T {
    if constexpr (sizeof(T) == 1) return mem8(base, off); else return mem16(base, off);
  };
  auto store = [&](uint32_t base, uint16_t off, T v) {
    if constexpr (sizeof(T) == 1) put8(base, off, v); else put16(base, off, v);
  };
  auto advance = [&](unsigned r) { r_[r] = static_cast<uint16_t>(r_[r] + step); };
  bool compare = false;
  switch (opcode & 0xFE) {
    case 0xA4:
      store(dest, r_[di], load(source, r_[si]));
      advance(si);
      advance(di);
      cycles_ += rep ? 17 : 18;
      break;
    case 0xA6: {
      const T a = load(source, r_[si]);
      alu<T>(7, a, load(dest, r_[di]));
      advance(si);
      advance(di);
      compare = true;
      cycles_ += 22;
      break;
    }
    case 0xAA:
      store(dest, r_[di], static_cast<T>(r_[ax]));
      advance(di);
      cycles_ += rep ? 10 : 11;
      break;
    case 0xAC:
      if constexpr (sizeof(T) == 1) {
        set_reg8(0, load(source, r_[si]));
      } else {
        r_[ax] = load(source, r_[si]);
      }
      advance(si);
      cycles_ += rep ? 13 : 12;
      break;
    default:
      alu<T>(7, static_cast<T>(r_[ax]), load(dest, r_[di]));
      advance(di);
      compare = true;
      cycles_ += 15;
      break;
  }
  if (!rep) return;
  r_[cx] = static_cast<uint16_t>(r_[cx] - 1);
  // A comparison that goes against the prefix ends the instruction at once;
  // otherwise it is begun again, and the last visit finds CX at 0.
  const bool stop = compare && ((flags_ & ZF) != 0) != (rep == 0xF3);
  rep_going_ = !stop;
  if (!stop) ip_ = start_ip;
}

// ---- the instruction -----------------------------------------------------

// Jcc (70h-7Fh, and 60h-6Fh as the 8088 reads them).
template <unsigned code> [[gnu::always_inline]] inline void Cpu::jump_if() {
  const auto disp = static_cast<int8_t>(fetch8());
  if (condition(code)) {
    ip_ = static_cast<uint16_t>(ip_ + disp);
    cycles_ += 16;
  } else {
    cycles_ += 4;
  }
}

// ADD OR ADC SBB AND SUB XOR CMP in their six forms (opcodes 00h-3Dh).
// Each opcode has its own copy, so that the operation and the form are
// known when it is compiled.
template <uint8_t op> [[gnu::always_inline]] inline void Cpu::alu_form() {
  const unsigned alu_op = op >> 3;
  const bool writes = alu_op != 7;
  switch (op & 7) {
    case 0: {
      const Operand o = decode(fetch8());
      const uint8_t r = alu<uint8_t>(alu_op, get8(o), reg8(o.reg));
      if (writes) set8(o, r);
      cycles_ += o.memory ? (writes ? 16 : 9) : 3;
      return;
    }
    case 1: {
      const Operand o = decode(fetch8());
      const uint16_t r = alu<uint16_t>(alu_op, get16(o), r_[o.reg]);
      if (writes) set16(o, r);
      cycles_ += o.memory ? (writes ? 16 : 9) : 3;
      return;
    }
    case 2: {
      const Operand o = decode(fetch8());
      const uint8_t r = alu<uint8_t>(alu_op, reg8(o.reg), get8(o));
      if (writes) set_reg8(o.reg, r);
      cycles_ += o.memory ? 9 : 3;
      return;
    }
    case 3: {
      const Operand o = decode(fetch8());
      const uint16_t r = alu<uint16_t>(alu_op, r_[o.reg], get16(o));
      if (writes) r_[o.reg] = r;
      cycles_ += o.memory ? 9 : 3;
      return;
    }
    case 4: {
      const uint8_t r = alu<uint8_t>(alu_op, reg8(0), fetch8());
      if (writes) set_reg8(0, r);
      cycles_ += 4;
      return;
    }
    default: {
      const uint16_t r = alu<uint16_t>(alu_op, r_[ax], fetch16());
      if (writes) r_[ax] = r;
      cycles_ += 4;
      return;
    }
  }
}


// The cases of the ALU forms and of the conditional jumps, one for each opcode.
#define KIT_ALU_FORM(op) \
  case op: alu_form<op>(); return;
#define KIT_ALU_FORMS(base) \
  KIT_ALU_FORM(base) KIT_ALU_FORM(base + 1) KIT_ALU_FORM(base + 2) \
  KIT_ALU_FORM(base + 3) KIT_ALU_FORM(base + 4) KIT_ALU_FORM(base + 5)
#define KIT_JUMP(op) \
  case op: jump_if<(op) & 0x0F>(); return;
#define KIT_JUMPS(base) \
  KIT_JUMP(base) KIT_JUMP(base + 1) KIT_JUMP(base + 2) KIT_JUMP(base + 3) \
  KIT_JUMP(base + 4) KIT_JUMP(base + 5) KIT_JUMP(base + 6) KIT_JUMP(base + 7)

[[gnu::always_inline]] inline void Cpu::execute() {
  ++instructions_;
  const uint16_t start_ip = ip_;
  segment_override_ = -1;
  inhibit_ = false;
  uint8_t rep = 0;
  uint8_t op;
  // A REP instruction begun again pays for its prefixes once.
  auto prefix_cycles = [this] { return rep_going_ ? 0u : 2u; };
next_byte:
  op = fetch8();
  switch (op) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:
      segment_override_ = (op >> 3) & 3;
      cycles_ += prefix_cycles();
      goto next_byte;
    case 0xF0: case 0xF1:
      cycles_ += prefix_cycles();
      goto next_byte;
    case 0xF2: case 0xF3:
      rep = op;
      goto next_byte;
    KIT_ALU_FORMS(0x00) KIT_ALU_FORMS(0x08) KIT_ALU_FORMS(0x10) KIT_ALU_FORMS(0x18)
    KIT_ALU_FORMS(0x20) KIT_ALU_FORMS(0x28) KIT_ALU_FORMS(0x30) KIT_ALU_FORMS(0x38)
    case 0x06: case 0x0E: case 0x16: case 0x1E:  // PUSH segment
      push(s_[op >> 3]);
      cycles_ += 10;
      return;
    case 0x07: case 0x0F: case 0x17: case 0x1F:  // POP segment (0Fh: POP CS)
      s_[op >> 3] = pop();
      code_segment_loaded();
      if (op == 0x17) inhibit_ = true;
      cycles_ += 8;
      return;
    case 0x27: case 0x2F: {  // DAA, DAS
      const uint8_t old_al = reg8(0);
      const bool old_cf = flags_ & CF;
      const bool sub = op == 0x2F;
      uint8_t al = old_al;
      uint16_t f = flags_ & ~(CF | AF | OF);
      if ((old_al & 0x0F) > 9 || (flags_ & AF)) {
        al = static_cast<uint8_t>(sub ? al - 6 : al + 6);
        f |= AF;
      }
      if (old_al > (flags_ & AF ? 0x9F : 0x99) || old_cf) {
        al = static_cast<uint8_t>(sub ? al - 0x60 : al + 0x60);
        f |= CF;
      }
      // OF as the 8088's adder leaves it.
      if (sub ? (old_al ^ al) & old_al & 0x80 : (old_al ^ al) & al & 0x80) f |= OF;
      flags_ = f;
      set_reg8(0, al);
      set_szp(al);
      cycles_ += 4;
      return;
    }
    case 0x37: case 0x3F: {  // AAA, AAS
      const bool sub = op == 0x3F;
      const uint8_t old_al = reg8(0);
      uint16_t f = flags_ & ~(CF | AF | OF | SF | ZF | PF);
      uint8_t al = old_al;
      if ((old_al & 0x0F) > 9 || (flags_ & AF)) {
        al = static_cast<uint8_t>(sub ? al - 6 : al + 6);
        set_reg8(4, static_cast<uint8_t>(sub ? reg8(4) - 1 : reg8(4) + 1));
        f |= CF | AF;
        // SF, ZF, PF and OF as the adder leaves them after AL +/- 6.
        if ((sub ? old_al & ~al : ~old_al & al) & 0x80) f |= OF;
      }
      flags_ = f;
      set_szp(al);
      set_reg8(0, al & 0x0F);
      cycles_ += 8;
      return;
    }
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      r_[op & 7] = inc_dec<uint16_t>(r_[op & 7], false);
      cycles_ += 2;
      return;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
      r_[op & 7] = inc_dec<uint16_t>(r_[op & 7], true);
      cycles_ += 2;
      return;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x55: case 0x56: case 0x57:
      push(r_[op & 7]);
      cycles_ += 11;
      return;
    case 0x54:  // PUSH SP: the 8088 pushes SP as it is after the decrement
      r_[sp] = static_cast<uint16_t>(r_[sp] - 2);
      put16(uint32_t{s_[ss]} << 4, r_[sp], r_[sp]);
      cycles_ += 11;
      return;
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      const uint16_t v = pop();
      r_[op & 7] = v;
      cycles_ += 8;
      return;
    }
    // 60h-6Fh are the conditional jumps of 70h-7Fh on the 8088.
    KIT_JUMPS(0x60) KIT_JUMPS(0x68) KIT_JUMPS(0x70) KIT_JUMPS(0x78)
    case 0x80: case 0x81: case 0x82: case 0x83: {  // group 1
      const Operand o = decode(fetch8());
      const bool writes = o.reg != 7;
      if (op == 0x81 || op == 0x83) {
        const uint16_t a = get16(o);
        const uint16_t imm = op == 0x81 ? fetch16() : static_cast<uint16_t>(static_cast<int8_t>(fetch8()));
        const uint16_t r = alu<uint16_t>(o.reg, a, imm);
        if (writes) set16(o, r);
        cycles_ += o.memory ? (writes ? 17 : 10) : 4;
      } else {
        const uint8_t a = get8(o);
        const uint8_t r = alu<uint8_t>(o.reg, a, fetch8());
        if (writes) set8(o, r);
        cycles_ += o.memory ? (writes ? 17 : 10) : 4;
      }
      return;
    }
    case 0x84: {
      const Operand o = decode(fetch8());
      alu<uint8_t>(4, get8(o), reg8(o.reg));
      cycles_ += o.memory ? 9 : 3;
      return;
    }
    case 0x85: {
      const Operand o = decode(fetch8());
      alu<uint16_t>(4, get16(o), r_[o.reg]);
      cycles_ += o.memory ? 9 : 3;
      return;
    }
    case 0x86: {
      const Operand o = decode(fetch8());
      const uint8_t v = get8(o);
      set8(o, reg8(o.reg));
      set_reg8(o.reg, v);
      cycles_ += o.memory ? 17 : 4;
      return;
    }
    case 0x87: {
      const Operand o = decode(fetch8());
      const uint16_t v = get16(o);
      set16(o, r_[o.reg]);
      r_[o.reg] = v;
      cycles_ += o.memory ? 17 : 4;
      return;
    }
    case 0x88: {
      const Operand o = decode(fetch8());
      set8(o, reg8(o.reg));
      cycles_ += o.memory ? 9 : 2;
      return;
    }
    case 0x89: {
      const Operand o = decode(fetch8());
      set16(o, r_[o.reg]);
      cycles_ += o.memory ? 9 : 2;
      return;
    }
    case 0x8A: {
      const Operand o = decode(fetch8());
      set_reg8(o.reg, get8(o));
      cycles_ += o.memory ? 8 : 2;
      return;
    }
    case 0x8B: {
      const Operand o = decode(fetch8());
      r_[o.reg] = get16(o);
      cycles_ += o.memory ? 8 : 2;
      return;
    }
    case 0x8C: {  // MOV from a segment register: the 8088 looks at two bits of reg
      const Operand o = decode(fetch8());
      set16(o, s_[o.reg & 3]);
      cycles_ += o.memory ? 8 : 2;
      return;
    }
    case 0x8D: {  // LEA (a register operand: the offset of the last address, here 0)
      const Operand o = decode(fetch8());
      r_[o.reg] = o.off;
      cycles_ += 2;
      return;
    }
    case 0x8E: {
      const Operand o = decode(fetch8());
      s_[o.reg & 3] = get16(o);
      code_segment_loaded();
      if ((o.reg & 3) == ss) inhibit_ = true;
      cycles_ += o.memory ? 8 : 2;
      return;
    }
    case 0x8F: {  // POP to memory or a register (every reg field the same)
      const uint16_t v = pop();
      const Operand o = decode(fetch8());
      set16(o, v);
      cycles_ += o.memory ? 17 : 11;
      return;
    }
    case 0x90:
      cycles_ += 3;
      return;
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
      const uint16_t v = r_[op & 7];
      r_[op & 7] = r_[ax];
      r_[ax] = v;
      cycles_ += 3;
      return;
    }
    case 0x98:
      r_[ax] = static_cast<uint16_t>(static_cast<int8_t>(reg8(0)));
      cycles_ += 2;
      return;
    case 0x99:
      r_[dx] = r_[ax] & 0x8000 ? 0xFFFF : 0;
      cycles_ += 5;
      return;
    case 0x9A: {
      const uint16_t offset = fetch16();
      const uint16_t segment = fetch16();
      push(s_[cs]);
      push(ip_);
      s_[cs] = segment;
      code_segment_loaded();
      ip_ = offset;
      cycles_ += 29;
      return;
    }
    case 0x9B:  // WAIT: no coprocessor keeps it waiting
      cycles_ += 3;
      return;
    case 0x9C:
      push(flags_);
      cycles_ += 10;
      return;
    case 0x9D:
      load_flags(pop());
      cycles_ += 8;
      return;
    case 0x9E:
      flags_ = static_cast<uint16_t>((flags_ & 0xFF00) | (reg8(4) & 0xD5) | 0x02);
      cycles_ += 4;
      return;
    case 0x9F:
      set_reg8(4, static_cast<uint8_t>(flags_));
      cycles_ += 2;
      return;
    case 0xA0:
      set_reg8(0, mem8(data_base(ds), fetch16()));
      cycles_ += 10;
      return;
    case 0xA1:
      r_[ax] = mem16(data_base(ds), fetch16());
      cycles_ += 10;
      return;
    case 0xA2:
      put8(data_base(ds), fetch16(), reg8(0));
      cycles_ += 11;
      return;
    case 0xA3:
      put16(data_base(ds), fetch16(), r_[ax]);
      cycles_ += 11;
      return;
    case 0xA4: case 0xA6: case 0xAA: case 0xAC: case 0xAE:
      string_op<uint8_t>(op, rep, start_ip);
      return;
    case 0xA5: case 0xA7: case 0xAB: case 0xAD: case 0xAF:
      string_op<uint16_t>(op, rep, start_ip);
      return;
    case 0xA8:
      alu<uint8_t>(4, reg8(0), fetch8());
      cycles_ += 4;
      return;
    case 0xA9:
      alu<uint16_t>(4, r_[ax], fetch16());
      cycles_ += 4;
      return;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
      set_reg8(op & 7, fetch8());
      cycles_ += 4;
      return;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      r_[op & 7] = fetch16();
      cycles_ += 4;
      return;
    case 0xC0: case 0xC2: {  // RET imm (C0h the same on the 8088)
      const uint16_t release = fetch16();
      ip_ = pop();
      r_[sp] = static_cast<uint16_t>(r_[sp] + release);
      cycles_ += 21;
      return;
    }
    case 0xC1: case 0xC3:
      ip_ = pop();
      cycles_ += 16;
      return;
    case 0xC4: case 0xC5: {  // LES, LDS
      const Operand o = decode(fetch8());
      r_[o.reg] = get16(o);
      s_[op == 0xC4 ? es : ds] = o.memory ? mem16(o.base, static_cast<uint16_t>(o.off + 2)) : 0;
      cycles_ += 16;
      return;
    }
    case 0xC6: {  // MOV immediate: the 8088 ignores the reg field
      const Operand o = decode(fetch8());
      set8(o, fetch8());
      cycles_ += o.memory ? 10 : 4;
      return;
    }
    case 0xC7: {
      const Operand o = decode(fetch8());
      set16(o, fetch16());
      cycles_ += o.memory ? 10 : 4;
      return;
    }
    case 0xC8: case 0xCA: {  // RETF imm (C8h the same on the 8088)
      const uint16_t release = fetch16();
      ip_ = pop();
      s_[cs] = pop();
      code_segment_loaded();
      r_[sp] = static_cast<uint16_t>(r_[sp] + release);
      cycles_ += 28;
      return;
    }
    case 0xC9: case 0xCB:
      ip_ = pop();
      s_[cs] = pop();
      code_segment_loaded();
      cycles_ += 26;
      return;
    case 0xCC:
      cycles_ += 1;
      software_interrupt(3);
      return;
    case 0xCD: {
      const uint8_t vector = fetch8();
      cycles_ += 1;
      software_interrupt(vector);
      return;
    }
    case 0xCE:
      if (flags_ & OF) {
        cycles_ += 2;
        software_interrupt(4);
      } else {
        cycles_ += 4;
      }
      return;
    case 0xCF:
      ip_ = pop();
      s_[cs] = pop();
      code_segment_loaded();
      load_flags(pop());
      cycles_ += 32;
      return;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: {  // group 2
      const Operand o = decode(fetch8());
      const unsigned count = op & 2 ? reg8(1) : 1;
      if (op & 1) {
        set16(o, shift<uint16_t>(o.reg, get16(o), count));
      } else {
        set8(o, shift<uint8_t>(o.reg, get8(o), count));
      }
      if (op & 2) {
        cycles_ += (o.memory ? 20 : 8) + 4 * count;
      } else {
        cycles_ += o.memory ? 15 : 2;
      }
      return;
    }
    case 0xD4: {  // AAM
      const uint8_t base = fetch8();
      cycles_ += 77;
      if (base == 0) {
        // The 8088 has set the flags for a result of 0 when it finds the divisor 0.
        flags_ &= ~(CF | AF | OF);
        set_szp<uint8_t>(0);
        divide_error();
        return;
      }
      const uint8_t al = reg8(0);
      set_reg8(4, static_cast<uint8_t>(al / base));
      set_reg8(0, static_cast<uint8_t>(al % base));
      flags_ &= ~(CF | AF | OF);
      set_szp(reg8(0));
      return;
    }
    case 0xD5: {  // AAD: AL + AH * base, through the adder
      const uint8_t base = fetch8();
      const uint8_t product = static_cast<uint8_t>(reg8(4) * base);
      set_reg8(0, alu<uint8_t>(0, reg8(0), product));
      set_reg8(4, 0);
      cycles_ += 63;
      return;
    }
    case 0xD6:  // SALC: AL from the carry flag
      set_reg8(0, flags_ & CF ? 0xFF : 0);
      cycles_ += 3;
      return;
    case 0xD7:
      set_reg8(0, mem8(data_base(ds), static_cast<uint16_t>(r_[bx] + reg8(0))));
      cycles_ += 11;
      return;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: {
      // ESC: the 8088 reads the memory operand for a coprocessor; there is none.
      const Operand o = decode(fetch8());
      if (o.memory) get16(o);
      cycles_ += o.memory ? 8 : 2;
      return;
    }
    case 0xE0: case 0xE1: case 0xE2: {  // LOOPNE, LOOPE, LOOP
      const auto disp = static_cast<int8_t>(fetch8());
      r_[cx] = static_cast<uint16_t>(r_[cx] - 1);
      bool jump = r_[cx] != 0;
      if (op == 0xE0) jump = jump && !(flags_ & ZF);
      if (op == 0xE1) jump = jump && (flags_ & ZF);
      if (jump) ip_ = static_cast<uint16_t>(ip_ + disp);
      cycles_ += op == 0xE2 ? (jump ? 17 : 5) : op == 0xE1 ? (jump ? 18 : 6) : (jump ? 19 : 5);
      return;
    }
    case 0xE3: {
      const auto disp = static_cast<int8_t>(fetch8());
      if (r_[cx] == 0) {
        ip_ = static_cast<uint16_t>(ip_ + disp);
        cycles_ += 18;
      } else {
        cycles_ += 6;
      }
      return;
    }
    case 0xE4:
      set_reg8(0, static_cast<uint8_t>(port_in(fetch8(), 1)));
      cycles_ += 10;
      return;
    case 0xE5:
      r_[ax] = port_in(fetch8(), 2);
      cycles_ += 10;
      return;
    case 0xE6:
      port_out(fetch8(), 1, reg8(0));
      cycles_ += 11;
      return;
    case 0xE7:
      port_out(fetch8(), 2, r_[ax]);
      cycles_ += 11;
      return;
    case 0xE8: {
      const uint16_t disp = fetch16();
      push(ip_);
      ip_ = static_cast<uint16_t>(ip_ + disp);
      cycles_ += 19;
      return;
    }
    case 0xE9: {
      const uint16_t disp = fetch16();
      ip_ = static_cast<uint16_t>(ip_ + disp);
      cycles_ += 15;
      return;
    }
    case 0xEA: {
      const uint16_t offset = fetch16();
      s_[cs] = fetch16();
      code_segment_loaded();
      ip_ = offset;
      cycles_ += 15;
      return;
    }
    case 0xEB: {
      const auto disp = static_cast<int8_t>(fetch8());
      ip_ = static_cast<uint16_t>(ip_ + disp);
      cycles_ += 15;
      // JMP $ changes nothing but time until the next stop: its passes up to
      // there are counted at once (one by one under a debugger or TF).
      if (disp == -2 && ip_ == start_ip && !debugging_ && !(flags_ & TF) && next_stop_ > instructions_) {
        const uint64_t passes = next_stop_ - instructions_;
        instructions_ += passes;
        cycles_ += 15 * passes;
      }
      return;
    }
    case 0xEC:
      set_reg8(0, static_cast<uint8_t>(port_in(r_[dx], 1)));
      cycles_ += 8;
      return;
    case 0xED:
      r_[ax] = port_in(r_[dx], 2);
      cycles_ += 8;
      return;
    case 0xEE:
      port_out(r_[dx], 1, reg8(0));
      cycles_ += 8;
      return;
    case 0xEF:
      port_out(r_[dx], 2, r_[ax]);
      cycles_ += 8;
      return;
    case 0xF4:
      // HLT: with interrupts on the 8088 waits for one; with them off the run ends.
      if (flags_ & IF) {
        waiting_ = true;
      } else {
        halt_stop_ = true;
      }
      next_stop_ = 0;
      cycles_ += 2;
      return;
    case 0xF5:
      flags_ ^= CF;
      cycles_ += 2;
      return;
    case 0xF6: {
      const Operand o = decode(fetch8());
      group3<uint8_t>(o, rep);
      return;
    }
    case 0xF7: {
      const Operand o = decode(fetch8());
      group3<uint16_t>(o, rep);
      return;
    }
    case 0xF8: flags_ &= ~CF; cycles_ += 2; return;
    case 0xF9: flags_ |= CF; cycles_ += 2; return;
    case 0xFA: flags_ &= ~IF; cycles_ += 2; return;
    case 0xFB:
      flags_ |= IF;
      inhibit_ = true;
      if (interrupt_line_) next_stop_ = 0;
      cycles_ += 2;
      return;
    case 0xFC: flags_ &= ~DF; cycles_ += 2; return;
    case 0xFD: flags_ |= DF; cycles_ += 2; return;
    default: {  // FEh, FFh: INC, DEC; reg 2-7 group 5 (on a byte operand for FEh)
      const Operand o = decode(fetch8());
      const bool byte_operand = op == 0xFE;
      if (o.reg >= 2) {
        group5(o, byte_operand);
      } else if (byte_operand) {
        set8(o, inc_dec<uint8_t>(get8(o), o.reg == 1));
        cycles_ += o.memory ? 15 : 3;
      } else {
        set16(o, inc_dec<uint16_t>(get16(o), o.reg == 1));
        cycles_ += o.memory ? 15 : 3;
      }
      return;
    }
  }
}

#undef KIT_ALU_FORM
#undef KIT_ALU_FORMS
#undef KIT_JUMP
#undef KIT_JUMPS

void Cpu::step() { execute(); }

void Cpu::run_fast() {
  while (instructions_ < next_stop_) execute();
}

// Where the return stub lies in the code segment now loaded, the run looks
// at every instruction's address; elsewhere no instruction can reach it.
void Cpu::code_segment_loaded() {
  code_base_ = uint32_t{s_[cs]} << 4;
  stub_in_segment_ = ((stub_linear_ - code_base_) & address_mask) <= 0xFFFF;
  if (stub_in_segment_) next_stop_ = 0;
}

}  // namespace kit::cpu
