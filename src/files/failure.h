// What went wrong, as one value: what could not be done, in words, and the
// errno of the call that failed, when one did.  The game says it in the
// board's log; the tool refuses with it (files/refusal.h).
#pragma once

#include <string>

namespace vantrellis {

struct Failure {
    const char* why = nullptr;  // null: nothing went wrong
    int error = 0;              // 0: no call failed, the words say it all

    // "why: reason of error", or just the words.
    std::string said() const;
};

}  // namespace vantrellis
