/*
 * Calls close_all before throwing ProgramExit, since nothing after the throw would run, and
 * gathers console text in one string.
 */
#include "platform/test_dos.h"

namespace platform {

void TestDos::end_program(int code) {
  close_all();
  throw ProgramExit{code, false};
}

void TestDos::end_program_plainly() {
  close_all();
  throw ProgramExit{0, true};
}

bool TestDos::write_console(Handle, std::string_view text) {
  console_.append(text);
  return true;
}

}  // namespace platform
