// platform/test_dos.h - DOS services for tests (library kit_platform_testing).
//
// TestDos works on the real host file system like HostDos, but
//   - keeps console output (handles 1 and 2, string output) in `console()`, untranslated,
//   - turns exit() and terminate() into a thrown ProgramExit carrying the code,
//   - reports the DOS version set in `dos_version` (5.0 unless changed).
// Use it with platform::ScopedDos:  TestDos test_dos; ScopedDos in_use(test_dos);
#pragma once

#include <string>

#include "platform/host_dos.h"

namespace platform {

struct ProgramExit {
  int code;          // the exit code; 0 for the plain terminate
  bool terminated;   // true for terminate(), which gives no exit code
};

class TestDos : public HostDos {
 public:
  DosVersion dos_version{5, 0};
  BreakHandler break_handler = nullptr;

  DosVersion version() override { return dos_version; }
  void set_break_handler(BreakHandler handler) override { break_handler = handler; }

  const std::string& console() const { return console_; }
  void clear_console() { console_.clear(); }

 protected:
  void end_program(int code) override;
  void end_program_plainly() override;
  bool write_console(Handle handle, std::string_view text) override;

 private:
  std::string console_;
};

}  // namespace platform
