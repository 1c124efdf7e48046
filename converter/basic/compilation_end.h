// converter/basic/compilation_end.h - how any depth of the compiler leaves for the
// single exit routine: it throws CompilationEnd, which compile() catches.
#pragma once

#include "converter/basic/compile.h"

namespace orvel::basic {

struct CompilationEnd {
  CompileResult code;
};

[[noreturn]] inline void end_compilation(CompileResult code) { throw CompilationEnd{code}; }

}  // namespace orvel::basic
