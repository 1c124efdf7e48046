// converter/job/sign_on.h - the converter's sign-on line: printed at start-up and
// the top row of the main screen.
#pragma once

#include <string_view>

namespace orvel {

inline constexpr std::string_view sign_on_text = " ORVEL (A.01.08) Copyright (C) The orvel kit developers";

}  // namespace orvel
