/*
 * Builds the shown text byte by byte, so the result can be up to four times as long as the input.
 */
#include "files/escape.h"

namespace vantrellis {

std::string escape_bytes(std::string_view bytes, HighBytes high)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, so the shift below gives 0 to 15: 0x1B becomes "\x1B".
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (escaped_byte(b) || (b >= 0x80 && high == HighBytes::escaped)) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vantrellis
