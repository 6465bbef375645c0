// Bytes shown to the sysop in one line: a path or a name from a file may
// hold anything, and must not move the cursor or end the line.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vantrellis {

// Whether bytes from 0x80 up go out as they are: a name's do (a board's
// 8-bit names are shown as stored), the stray bytes of a damaged record do
// not (on a terminal they may be garbage, or control codes).
enum class HighBytes { kept, escaped };

// A backslash as "\\", bytes below 0x20 and 0x7f as "\xHH" (capital hex
// digits), every other byte as it is, but for those from 0x80 up when
// `high` is escaped.
std::string escape_bytes(std::string_view bytes, HighBytes high = HighBytes::kept);

inline constexpr bool escaped_byte(unsigned char b) { return b < 0x20 || b == 0x7f || b == '\\'; }

// Whether escape_bytes gives `bytes` back as they are.  A table and no
// early exit: the tool asks this of every name of a file of a million.
inline bool shows_as_is(std::string_view bytes)
{
    static constexpr auto escaped = [] {
        std::array<unsigned char, 256> t{};
        for (unsigned b = 0; b < 256; ++b)
            t[b] = escaped_byte(static_cast<unsigned char>(b)) ? 1 : 0;
        return t;
    }();
    unsigned any = 0;
    for (const char c : bytes)
        any |= escaped[static_cast<unsigned char>(c)];
    return any == 0;
}

}  // namespace vantrellis
