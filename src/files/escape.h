// Bytes shown to the sysop in one line: a path or a name from a file may
// hold anything, and must not move the cursor or end the line.
#pragma once

#include <string>
#include <string_view>

namespace vantrellis {

// A backslash as "\\", bytes below 0x20 and 0x7f as "\xHH" (capital hex
// digits), every other byte as it is.
std::string escape_bytes(std::string_view bytes);

}  // namespace vantrellis
