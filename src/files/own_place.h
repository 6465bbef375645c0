// Where things are on disk, links resolved: for the launcher and the
// sysop's tool, which find the game's data beside themselves.
#pragma once

#include <string>

namespace vantrellis {

bool is_directory(const std::string& path);

// `path` made absolute with every link resolved; throws Refusal.
std::string resolved(const std::string& path);

// The directory of the running program itself.
std::string own_directory();

}  // namespace vantrellis
