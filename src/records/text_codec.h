// The player file is a text stream, and stored files rely on its byte
// rules on every platform: writing turns each 0x0A into 0x0D 0x0A; reading
// drops every 0x0D and stops at the first 0x1A.
#pragma once

#include <cstddef>

namespace vantrellis {

inline constexpr unsigned char text_end_mark = 0x1A;

// Encodes `count` bytes into `out`, which has room for 2 * count; returns
// the encoded length.
std::size_t encode_text(const unsigned char* in, std::size_t count, unsigned char* out);

struct Decoded {
    std::size_t length;  // bytes delivered, at the front of the buffer
    bool ended;          // a 0x1A was met: nothing after it counts
    std::size_t used;    // input bytes before that 0x1A (all of them when none)
};

// Decodes `count` bytes of `in` into `out`, which has room for `count` and
// does not overlap `in`; the bytes read stay as they were.  Bytes past the
// delivered length in `out` may have been written too: they mean nothing.
Decoded decode_text_into(const unsigned char* in, std::size_t count, unsigned char* out);

// Passing over text without delivering it: from the start of `in`, the
// bytes that hold its next `want` bytes of text, or fewer where the bytes
// or the text end first.
struct Skipped {
    std::size_t used;    // input bytes passed, up to just after the last text byte counted
    std::size_t length;  // text bytes among them: `want`, unless the bytes or the text ended
    bool ended;          // a 0x1A ends the text at in[used]
};
Skipped skip_text(const unsigned char* in, std::size_t count, std::size_t want);

// How many bytes from the start of `in` hold neither 0x0D nor 0x1A (all
// `count` when none does): a block the rules leave as it is.
std::size_t plain_run(const unsigned char* in, std::size_t count);

}  // namespace vantrellis
