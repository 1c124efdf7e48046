#include "platform/cpu/cpu.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

namespace kit::cpu {

namespace {

int unicorn_reg(Reg r) {
  switch (r) {
    case Reg::ax: return UC_X86_REG_AX;
    case Reg::bx: return UC_X86_REG_BX;
    case Reg::cx: return UC_X86_REG_CX;
    case Reg::dx: return UC_X86_REG_DX;
    case Reg::si: return UC_X86_REG_SI;
    case Reg::di: return UC_X86_REG_DI;
    case Reg::bp: return UC_X86_REG_BP;
    case Reg::sp: return UC_X86_REG_SP;
    case Reg::ip: return UC_X86_REG_IP;
    case Reg::cs: return UC_X86_REG_CS;
    case Reg::ds: return UC_X86_REG_DS;
    case Reg::es: return UC_X86_REG_ES;
    case Reg::ss: return UC_X86_REG_SS;
    case Reg::flags: return UC_X86_REG_EFLAGS;
  }
  return UC_X86_REG_INVALID;
}

int unicorn_reg(Reg8 r) {
  switch (r) {
    case Reg8::al: return UC_X86_REG_AL;
    case Reg8::ah: return UC_X86_REG_AH;
    case Reg8::bl: return UC_X86_REG_BL;
    case Reg8::bh: return UC_X86_REG_BH;
    case Reg8::cl: return UC_X86_REG_CL;
    case Reg8::ch: return UC_X86_REG_CH;
    case Reg8::dl: return UC_X86_REG_DL;
    case Reg8::dh: return UC_X86_REG_DH;
  }
  return UC_X86_REG_INVALID;
}

std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

// The Unicorn callbacks.  Unicorn is C: no C++ exception may cross it, so a
// handler's exception is kept, the run stopped, and the exception rethrown
// by run() once Unicorn has returned.
struct Cpu::Hooks {
  static void stop(Cpu& cpu) {
    cpu.stopping_ = true;
    uc_emu_stop(cpu.uc_);
  }

  template <typename Fn>
  static void guarded(Cpu& cpu, Fn&& fn) {
    try {
      fn();
    } catch (...) {
      cpu.handler_error_ = std::current_exception();
      stop(cpu);
    }
  }

  // Called before each instruction.  Unicorn checks for a stop request right
  // after this call, so an instruction counted here is one that executes.
  static void code(uc_engine* uc, uint64_t address, uint32_t, void* user) {
    auto& cpu = *static_cast<Cpu*>(user);
    if (cpu.instructions_ >= cpu.due_at_) {
      cpu.due_at_ = ~0ull;
      if (cpu.due_handler_) guarded(cpu, [&] { cpu.due_handler_(cpu); });
    }
    if (cpu.stopping_ || cpu.instructions_ >= cpu.limit_) {
      cpu.stopped_at_ = address;
      uc_emu_stop(uc);
      return;
    }
    if (cpu.interrupt_line_ && interruptible(cpu)) {
      cpu.interrupting_ = true;
      cpu.stopped_at_ = address;
      stop(cpu);
      return;
    }
    ++cpu.instructions_;
    cpu.last_pc_ = address;
    // A translated block may reach into the next page as well.
    const uint64_t page = (address >> page_shift) & (page_count - 1);
    cpu.code_pages_[page] = cpu.code_pages_[page + 1] = true;
  }

  // The 8088 takes a hardware interrupt only with IF set, and not right
  // after an instruction that loads SS or sets IF (STI, MOV SS, POP SS).
  static bool interruptible(Cpu& cpu) {
    if (!cpu.flag(Flag::interrupt)) return false;
    if (cpu.last_pc_ == ~0ull) return true;
    uint8_t last[2] = {};
    if (cpu.last_pc_ + sizeof last <= memory_size) std::memcpy(last, cpu.memory_.get() + cpu.last_pc_, sizeof last);
    const bool mov_ss = last[0] == 0x8E && ((last[1] >> 3) & 7) == 2;
    return last[0] != 0xFB && last[0] != 0x17 && !mov_ss;
  }

  static void interrupt(uc_engine*, uint32_t intno, void* user) {
    auto& cpu = *static_cast<Cpu*>(user);
    auto vector = static_cast<uint8_t>(intno);
    InterruptHandler& own = cpu.interrupt_handlers_[vector];
    InterruptHandler& handler = own ? own : cpu.other_interrupt_;
    if (handler) {
      guarded(cpu, [&] { handler(cpu, vector); });
      return;
    }
    // Unicorn sets IP past the INT only after this callback returns, so the
    // way through the vector table is taken once the run has stopped.
    cpu.pending_vector_ = vector;
    stop(cpu);
  }

  static uint32_t port_in(uc_engine*, uint32_t port, int size, void* user) {
    auto& cpu = *static_cast<Cpu*>(user);
    uint32_t value = size == 1 ? 0xFF : 0xFFFF;
    if (cpu.port_in_) {
      guarded(cpu, [&] { value = cpu.port_in_(cpu, static_cast<uint16_t>(port), static_cast<unsigned>(size)); });
    }
    return value;
  }

  static void port_out(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    auto& cpu = *static_cast<Cpu*>(user);
    if (cpu.port_out_) {
      guarded(cpu, [&] {
        cpu.port_out_(cpu, static_cast<uint16_t>(port), static_cast<unsigned>(size), static_cast<uint16_t>(value));
      });
    }
  }

  static bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    auto& cpu = *static_cast<Cpu*>(user);
    const char* access = type == UC_MEM_FETCH_UNMAPPED ? "instruction fetch" : type == UC_MEM_WRITE_UNMAPPED ? "write" : "read";
    cpu.fault_ = std::string(access) + " of " + std::to_string(size) + " byte(s) outside the 1 MB memory at linear " +
                 hex(static_cast<uint32_t>(address), 5) + "h";
    return false;
  }

  static bool invalid_instruction(uc_engine*, void* user) {
    static_cast<Cpu*>(user)->fault_ = "invalid instruction";
    return false;
  }
};

Cpu::Cpu(SegOff return_stub) : return_stub_(return_stub) {
  check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "open the emulator");
  // The memory is the simulator's own, so that C++ reads and writes it
  // directly; the emulator is told of a write only where it may have
  // translated code (write_bytes).
  memory_.reset(static_cast<uint8_t*>(std::aligned_alloc(1u << page_shift, memory_size)));
  if (!memory_) throw CpuFault("CPU emulator: no memory for the 1 MB");
  std::memset(memory_.get(), 0, memory_size);
  check(uc_mem_map_ptr(uc_, 0, memory_size, UC_PROT_ALL, memory_.get()), "map the memory");
  uc_hook hook;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::code), this, 1, 0), "hook code");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::interrupt), this, 1, 0), "hook INT");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::port_in), this, 1, 0, UC_X86_INS_IN),
        "hook IN");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::port_out), this, 1, 0, UC_X86_INS_OUT),
        "hook OUT");
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&Hooks::unmapped), this, 1, 0),
        "hook unmapped memory");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Hooks::invalid_instruction), this, 1,
                    0),
        "hook invalid instructions");
}

Cpu::~Cpu() {
  if (uc_) uc_close(uc_);
}

void Cpu::check(int err, const char* what) const {
  if (err != UC_ERR_OK) {
    throw CpuFault(std::string("CPU emulator: cannot ") + what + ": " + uc_strerror(static_cast<uc_err>(err)));
  }
}

void Cpu::check_range(uint32_t linear, uint64_t count) const {
  if (linear > memory_size || count > memory_size - linear) {
    throw CpuFault("memory access of " + std::to_string(count) + " byte(s) at linear " + hex(linear, 5) +
                   "h is outside the 1 MB memory");
  }
}

std::string Cpu::where() const { return hex(get(Reg::cs), 4) + ":" + hex(get(Reg::ip), 4); }

uint32_t Cpu::read_register(int id) const {
  uint32_t value = 0;
  check(uc_reg_read(uc_, id, &value), "read a register");
  return value;
}

void Cpu::write_register(int id, uint32_t value) { check(uc_reg_write(uc_, id, &value), "write a register"); }

uint16_t Cpu::get(Reg r) const { return static_cast<uint16_t>(read_register(unicorn_reg(r))); }

// Bit 1 of FLAGS always reads as 1 on the 8088.
void Cpu::set(Reg r, uint16_t value) { write_register(unicorn_reg(r), r == Reg::flags ? value | 0x0002u : value); }

uint8_t Cpu::get(Reg8 r) const { return static_cast<uint8_t>(read_register(unicorn_reg(r))); }

void Cpu::set(Reg8 r, uint8_t value) { write_register(unicorn_reg(r), value); }

void Cpu::set_flag(uint16_t mask, bool on) {
  uint16_t flags = get(Reg::flags);
  set(Reg::flags, on ? flags | mask : flags & ~mask);
}

uint8_t Cpu::read8(uint32_t linear) const { return read_bytes(linear, 1)[0]; }

uint16_t Cpu::read16(uint32_t linear) const {
  auto bytes = read_bytes(linear, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void Cpu::write8(uint32_t linear, uint8_t value) { write_bytes(linear, std::span(&value, 1)); }

void Cpu::write16(uint32_t linear, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  write_bytes(linear, bytes);
}

std::vector<uint8_t> Cpu::read_bytes(uint32_t linear, uint32_t count) const {
  check_range(linear, count);
  std::vector<uint8_t> bytes(count);
  if (count) std::memcpy(bytes.data(), memory_.get() + linear, count);
  return bytes;
}

void Cpu::write_bytes(uint32_t linear, std::span<const uint8_t> bytes) {
  check_range(linear, bytes.size());
  if (bytes.empty()) return;
  std::memcpy(memory_.get() + linear, bytes.data(), bytes.size());
  // Code translated from these bytes must be translated again; looking for it
  // costs the emulator dearly, so only on a page that code has run from.
  const uint32_t last = linear + static_cast<uint32_t>(bytes.size()) - 1;
  for (uint32_t page = linear >> page_shift; page <= last >> page_shift; ++page) {
    if (code_pages_[page]) {
      check(uc_ctl_remove_cache(uc_, linear, uint64_t{last} + 1), "drop translated code");
      return;
    }
  }
}

void Cpu::push16(uint16_t value) {
  auto sp = static_cast<uint16_t>(get(Reg::sp) - 2);
  set(Reg::sp, sp);
  write16(SegOff{get(Reg::ss), sp}, value);
}

void Cpu::on_interrupt(uint8_t vector, InterruptHandler handler) { interrupt_handlers_[vector] = std::move(handler); }
void Cpu::on_other_interrupt(InterruptHandler handler) { other_interrupt_ = std::move(handler); }
void Cpu::on_port_in(PortInHandler handler) { port_in_ = std::move(handler); }
void Cpu::on_port_out(PortOutHandler handler) { port_out_ = std::move(handler); }

void Cpu::deliver_interrupt(uint8_t vector) {
  uint16_t flags = get(Reg::flags);
  push16(flags);
  push16(get(Reg::cs));
  push16(get(Reg::ip));
  set(Reg::flags, flags & ~(Flag::interrupt | Flag::trap));
  uint32_t entry = uint32_t{vector} * 4;
  set(Reg::ip, read16(entry));
  set(Reg::cs, read16(entry + 2));
}

void Cpu::request_stop() {
  requested_ = true;
  Hooks::stop(*this);
}

RunResult Cpu::run(uint64_t budget) {
  const uint64_t start = instructions_;
  limit_ = start + budget;
  requested_ = false;
  auto result = [&](StopReason reason) { return RunResult{reason, instructions_ - start}; };
  for (;;) {
    if (instructions_ >= limit_) return result(StopReason::budget);
    stopping_ = false;
    fault_.clear();
    // Unicorn derives IP from the start address as address - CS * 16 with CS
    // taken as a signed 16-bit number; the start address is given in the same
    // arithmetic so that IP comes out right for segments from 8000h on.
    const uint16_t cs = get(Reg::cs);
    const uint64_t begin = uint64_t{get(Reg::ip)} + static_cast<uint64_t>(int64_t{static_cast<int16_t>(cs)} * 16);
    const uc_err err = uc_emu_start(uc_, begin, return_stub_.linear(), 0, 0);
    // A run stopped from a hook leaves the linear address of the next
    // instruction in EIP; IP is put right from the address the code hook saw.
    if (stopped_at_ != ~0ull) {
      set(Reg::ip, static_cast<uint16_t>(std::exchange(stopped_at_, ~0ull) - uint64_t{get(Reg::cs)} * 16));
    }
    if (handler_error_) std::rethrow_exception(std::exchange(handler_error_, nullptr));
    if (err != UC_ERR_OK) {
      throw CpuFault("CPU fault: " + (fault_.empty() ? std::string(uc_strerror(err)) : fault_) + " at CS:IP " + where());
    }
    if (pending_vector_ >= 0) {
      deliver_interrupt(static_cast<uint8_t>(std::exchange(pending_vector_, -1)));
      continue;
    }
    if (std::exchange(interrupting_, false)) return result(StopReason::interrupt);
    if (requested_) return result(StopReason::requested);
    const uint32_t pc = SegOff{get(Reg::cs), get(Reg::ip)}.linear();
    if (pc == return_stub_.linear()) return result(StopReason::returned);
    if (pc == last_pc_ + 1 && read8(static_cast<uint32_t>(last_pc_)) == 0xF4) return result(StopReason::halted);
    if (instructions_ >= limit_) return result(StopReason::budget);
    throw CpuFault("CPU emulator stopped for no known reason at CS:IP " + where());
  }
}

RunResult Cpu::far_call(SegOff entry, uint64_t budget) {
  push16(return_stub_.seg);
  push16(return_stub_.off);
  set(Reg::cs, entry.seg);
  set(Reg::ip, entry.off);
  return run(budget);
}

}  // namespace kit::cpu
