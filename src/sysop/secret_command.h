// The sysop tool's `secret`: a board's secret on a door server made anew,
// or taken away.
#pragma once

#include <cstddef>
#include <string>

namespace vantrellis {

// Letters and digits only, so that it passes unquoted through every
// board's configuration and command line.
inline constexpr std::size_t secret_letters = 26;  // 154 bits

// A new secret from the kernel's randomness; throws Refusal without it.
std::string new_secret();

// Puts a new secret in place of the board directory `dir`'s old one, whole
// or not at all, and returns it.  The file is the directory owner's, mode
// 0600: the door server runs as that owner and trusts no other file.
// Throws Refusal when the tool runs as another user (nothing changed).
std::string put_board_secret(const std::string& dir);

// Takes the secret away; false when the board had none.  Throws Refusal.
bool take_board_secret(const std::string& dir);

}  // namespace vantrellis
