// A chain.txt for the game from caller values.
#pragma once

#include "door/caller_values.h"

#include <string>

namespace vantrellis {

// The 21 lines the game reads, each ended by CR LF, so the file reads the
// same whichever line end the reader goes by.  A text stops at its first
// CR, LF or zero byte, as it would in the game, so no value can move to
// another line; the whole stays within the bytes the game reads.
std::string chain_text(const CallerValues& v);

}  // namespace vantrellis
