// A system call interrupted by a signal is made again: the one retry.
#pragma once

#include <cerrno>

namespace vantrellis {

// Calls `call()` until it returns a value that is not negative or fails
// with an error other than EINTR; returns that last result (errno as the
// call left it).
template <typename Call>
auto retry_on_eintr(Call call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

}  // namespace vantrellis
