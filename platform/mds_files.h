// platform/mds_files.h - reading MDS files from the host, for mdsinfo and the handheld
// simulator alike.
//
//   read_mds_text(path)              the whole file; throws InputError (input_file.h)
//                                    for a folder, a file larger than any MDS file
//                                    (64 MB, also one without end) or a read error
//   read_further_mds_file(first, n)  a further file of a ROM, named in the header of
//                                    `first` as the converter was given it (a DOS
//                                    name): looked for beside the first file, then
//                                    from the current folder
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "formats/mds_check.h"
#include "platform/input_file.h"

namespace platform {

std::string read_mds_text(const std::filesystem::path& path);
std::optional<orvel::mdsinfo::FurtherFile> read_further_mds_file(const std::filesystem::path& first,
                                                                 std::string_view dos_name);

}  // namespace platform
