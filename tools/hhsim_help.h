// tools/hhsim_help.h - hhsim's command line, options and session commands as
// --help shows them; the options table is also what hhsim's parser accepts.
#pragma once

#include "tools/command_line/command_line.h"

namespace kit::handheld {

extern const kit::tools::ToolHelp hhsim_help;

}  // namespace kit::handheld
