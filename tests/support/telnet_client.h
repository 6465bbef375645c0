// The caller's side of a telnet connection, as a client shows what it
// receives: IAC IAC as 255, CR NUL as CR, the server's commands left out.
#pragma once

#include <string>

namespace vantrellis::testing {

inline std::string as_telnet_client_reads(const std::string& sent)
{
    std::string shown;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto c = static_cast<unsigned char>(sent[i]);
        const auto next = i + 1 < sent.size() ? static_cast<unsigned char>(sent[i + 1]) : -1;
        if (c == 255 && next == 255) {
            shown += sent[++i];
        } else if (c == 255) {
            // A command: WILL, WONT, DO and DONT carry an option byte.
            i += (next >= 251 && next <= 254) ? 2 : 1;
        } else {
            shown += sent[i];
            if (c == '\r' && next == 0)
                ++i;
        }
    }
    return shown;
}

}  // namespace vantrellis::testing
