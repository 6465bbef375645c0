// The room command loop: one key, one command, until Q.
#pragma once

#include "console/console.h"

namespace vantrellis {

enum class Ending {
    quit,    // the caller chose to leave
    hangup,  // input ended: the caller has gone
};

// Folds a..z to A..Z; every other value, 0x80..0xFF included, unchanged.
constexpr signed char upcase(signed char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<signed char>(ch - 0x20) : ch;
}

// Walks the mansion from the Entrance Hall; `cho` holds the last key read.
// Returns when the run has to end.
Ending play(Console& con, signed char& cho);

}  // namespace vantrellis
