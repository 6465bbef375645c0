// The file system as the launcher sees it: small, so its callers stay
// plain code over byte strings.
#pragma once

#include "door/drop_choice.h"
#include "files/path_parts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrellis {

bool is_directory(const std::string& path);

// The regular files of `dir` (symbolic links followed) with their times.
// Throws Refusal when the directory cannot be read.
std::vector<DropEntry> list_files(const std::string& dir);

// The whole file, at most `limit` bytes; throws Refusal when it cannot
// be read or is longer.
std::string read_small_file(const std::string& path, std::size_t limit);

// `path` made absolute with every link resolved; throws Refusal.
std::string resolved(const std::string& path);

// The directory of the running program itself.
std::string own_directory();

}  // namespace vantrellis
