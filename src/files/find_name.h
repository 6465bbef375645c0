// The game's file names as its first platform saw them: letter case does
// not matter.  Boards write "CHAIN.TXT", old installs bring "CORVANE.DAT".
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrellis {

inline constexpr std::size_t path_capacity = 4096;

// Equal but for ASCII letter case; every other byte as it is.  The compare
// stops at a zero byte, so one side is a name or word that holds none.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Writes to `out` the path of the entry of directory `dir` ("." for the
// current directory) whose name equals `lower_name` ignoring ASCII letter
// case: the exact name first, else the byte-wise smallest that matches,
// else `lower_name` itself (the name to create).  `dir` "." adds no prefix.
// False only when the path does not fit.
bool find_name(const char* dir, const char* lower_name, char* out, std::size_t capacity);

}  // namespace vantrellis
