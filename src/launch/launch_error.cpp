/*
 * Puts a path after a message with its control bytes escaped.
 */
#include "launch/launch_error.h"

namespace vantrellis {

std::string describe(const std::string& what, const std::string& path)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = what + ": ";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // Doubled, so a real backslash in a name cannot be mistaken for an escape.
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b == 0x7f) {
            out += "\\x";
            // One digit per four bits: a newline, 0x0a, becomes \x0a.
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vantrellis
