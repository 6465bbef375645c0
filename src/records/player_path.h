// Where the player file is.
#pragma once

#include <cstddef>

namespace vantrellis {

// The player file's path, "corvane/corvane.dat", each part found ignoring
// letter case (old installs bring "CORVANE.DAT"); the directory is the one
// given, or "corvane" in the current directory when `data_dir` is null.
// False, with `out` empty, when the path does not fit.
bool find_player_file(const char* data_dir, char* out, std::size_t capacity);

}  // namespace vantrellis
