#include "records/text_codec.h"

#include <cstring>

namespace vantrellis {

std::size_t encode_text(const unsigned char* in, std::size_t count, unsigned char* out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (in[i] == 0x0A)
            out[n++] = 0x0D;
        out[n++] = in[i];
    }
    return n;
}

// Player files rarely hold a Ctrl-Z or a CR, so decoding a read block is
// usually two memchr scans (vectorised by the C library) that find neither.
Decoded decode_text(unsigned char* data, std::size_t count)
{
    bool ended = false;
    if (const void* mark = std::memchr(data, text_end_mark, count)) {
        count = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - data);
        ended = true;
    }
    unsigned char* cr = static_cast<unsigned char*>(std::memchr(data, 0x0D, count));
    if (!cr)
        return {count, ended, count};
    // Drop the CRs in bulk: move the runs between them down.
    unsigned char* write = cr;
    const unsigned char* read = cr + 1;
    const unsigned char* end = data + count;
    while (read < end) {
        const void* next = std::memchr(read, 0x0D, static_cast<std::size_t>(end - read));
        const unsigned char* run_end = next ? static_cast<const unsigned char*>(next) : end;
        const std::size_t run = static_cast<std::size_t>(run_end - read);
        std::memmove(write, read, run);
        write += run;
        read = run_end + (next ? 1 : 0);
    }
    return {static_cast<std::size_t>(write - data), ended, count};
}

}  // namespace vantrellis
