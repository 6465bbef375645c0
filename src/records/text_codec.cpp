#include "records/text_codec.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vantrellis {
namespace {

// From `i` on, a byte at a time.
std::size_t find_special_from(const unsigned char* data, std::size_t i, std::size_t count)
{
    for (; i < count; ++i)
        if (data[i] == 0x0D || data[i] == text_end_mark)
            return i;
    return count;
}

#if defined(__x86_64__)
// 128 bytes a step; the block just read is still in the cache, so this runs
// at a fraction of the cost of the read that brought it.
__attribute__((target("avx2"))) std::size_t find_special_avx2(const unsigned char* data,
                                                              std::size_t count)
{
    const __m256i cr = _mm256_set1_epi8(0x0D);
    const __m256i sub = _mm256_set1_epi8(static_cast<char>(text_end_mark));
    std::size_t i = 0;
    for (; i + 128 <= count; i += 128) {
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t k = 0; k < 128; k += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + k));
            hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(v, cr),
                                                       _mm256_cmpeq_epi8(v, sub)));
        }
        if (!_mm256_testz_si256(hit, hit))
            break;
    }
    return find_special_from(data, i, count);
}

std::size_t find_special_sse2(const unsigned char* data, std::size_t count)
{
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i sub = _mm_set1_epi8(static_cast<char>(text_end_mark));
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m128i hit = _mm_setzero_si128();
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sub)));
        }
        if (_mm_movemask_epi8(hit) != 0)
            break;
    }
    return find_special_from(data, i, count);
}
#endif

// The first CR or Ctrl-Z, in one pass: player files hold neither, as a
// rule, so decoding a read block is usually this one scan.
std::size_t find_special(const unsigned char* data, std::size_t count)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? find_special_avx2(data, count) : find_special_sse2(data, count);
#else
    return find_special_from(data, 0, count);
#endif
}

}  // namespace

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

Decoded decode_text(unsigned char* data, std::size_t count)
{
    const std::size_t first = find_special(data, count);
    if (first == count)
        return {count, false, count};
    if (data[first] == text_end_mark)
        return {first, true, first};
    bool ended = false;
    if (const void* mark = std::memchr(data, text_end_mark, count)) {
        count = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - data);
        ended = true;
    }
    // Drop the CRs in bulk: move the runs between them down.
    unsigned char* cr = static_cast<unsigned char*>(std::memchr(data, 0x0D, count));
    if (!cr)
        return {count, ended, count};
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
