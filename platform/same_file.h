// platform/same_file.h - whether two DOS names stand for one host file.
//
//   same_file(a, b)  true when both names lead to the same file: existing files are
//                    compared by identity (links and differing case included), a
//                    name without a file by the host path it would be created under,
//                    without regard to case
#pragma once

#include <string_view>

namespace platform {

bool same_file(std::string_view a, std::string_view b);

}  // namespace platform
