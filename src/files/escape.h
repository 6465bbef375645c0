// Bytes shown to the sysop in one line: a path or a name from a file may
// hold anything, and must not move the cursor or end the line.
#pragma once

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

inline bool escaped_byte(unsigned char b) { return b < 0x20 || b == 0x7f || b == '\\'; }

// Whether escape_bytes gives `bytes` back as they are.  No early exit: the
// bytes asked about are a name's few, which a loop without one takes many
// at a time.
inline bool shows_as_is(std::string_view bytes)
{
    unsigned any = 0;
    for (const char c : bytes)
        any |= escaped_byte(static_cast<unsigned char>(c)) ? 1U : 0U;
    return any == 0;
}

}  // namespace vantrellis
