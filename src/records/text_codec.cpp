#include "records/text_codec.h"

#include "records/text_codec_paths.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTRELLIS_X86_PATHS 1
#include <immintrin.h>
#endif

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

// decode_text_into.  Almost every block of a real file holds neither a CR
// nor a 0x1A: for those the work is one pass that loads a stretch, looks
// for both bytes at once and stores it where it lies, as fast as a copy.
// A stretch that holds CRs is closed up in registers, by the cheapest
// means for how many it holds, never a byte or a word at a time: one CR by
// taking the bytes from its place up from a load one place on (a blend,
// or a second store); more (a file whose free answers are all line breaks)
// by a byte shuffle of eight bytes at a time.  Processors with AVX-512's
// byte compress close up any stretch in one step, however many CRs it
// holds.  A 0x1A ends the vector loop; the bytes before it, and the few at a block's end that fill no
// stretch, go one by one.
namespace {

constexpr unsigned char cr = 0x0D;
constexpr std::uint64_t ones = 0x0101010101010101u;

// Bytes [read, end) of `in` with their CRs dropped, written from `write`
// on; the new write position.
std::size_t drop_crs(const unsigned char* in, std::size_t read, std::size_t end,
                     unsigned char* out, std::size_t write)
{
    for (; read < end; ++read) {
        out[write] = in[read];
        write += in[read] != cr ? 1 : 0;
    }
    return write;
}

// The rest of the block from `read` on, one by one: what the vector loops
// leave (a block's last bytes, or a stretch holding the 0x1A).
Decoded finish(const unsigned char* in, std::size_t read, std::size_t count, unsigned char* out,
               std::size_t write)
{
    std::size_t end = count;
    bool ended = false;
    if (read < count)
        if (const void* mark = std::memchr(in + read, text_end_mark, count - read)) {
            end = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - in);
            ended = true;
        }
    return {drop_crs(in, read, end, out, write), ended, end};
}

// The portable way, with GCC's vector types (SSE2 on x86-64, NEON on ARM):
// 64 bytes a step while they hold neither byte, else each 16 of them on
// its own.  The vector types have no byte shuffle, so 16 bytes holding
// two CRs or more are closed up eight at a time in a word, each kept byte
// moved down by the count of CRs before it, in three shifts.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const unsigned char* at)
{
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store16(unsigned char* at, Bytes16 v) { std::memcpy(at, &v, sizeof v); }

Bytes16 splat16(unsigned char c)
{
    Bytes16 v{};
    return v + c;
}

// Eight bytes as a word whose lowest byte is the first, whatever the
// machine's byte order.
std::uint64_t little(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap64(word);
    return word;
}

// 16 bytes as two such words: `v`'s bytes, or a comparison's result (0xFF
// in each byte that matched).
struct Words {
    std::uint64_t low, high;
    bool none() const { return (low | high) == 0; }
};

template <class Vector>
Words words(Vector v)
{
    static_assert(sizeof v == sizeof(Words));
    Words w;
    std::memcpy(&w, &v, sizeof w);
    return {little(w.low), little(w.high)};
}

void store8(unsigned char* at, std::uint64_t word)
{
    word = little(word);
    std::memcpy(at, &word, sizeof word);
}

// The bytes of `word` that are not CRs (`crs` 0xFF in each CR's byte),
// closed up at its low end; stored at `write`, the new write position.
// Each kept byte moves down by the CRs before it, in moves of one, two and
// four bytes: done in that order no two kept bytes ever meet.
std::size_t close_up(std::uint64_t word, std::uint64_t crs, unsigned char* out, std::size_t write)
{
    const std::uint64_t one_each = crs & ones;
    const std::uint64_t upto = one_each * ones;  // CRs up to each byte, that byte's included
    std::uint64_t below = (upto - one_each) & ~crs;
    word &= ~crs;
    const auto move = [&](unsigned step) {
        const std::uint64_t moving = ((below >> step) & ones) * 0xFF;
        word = (word & ~moving) | ((word & moving) >> (8u << step));
        below = (below & ~moving) | ((below & moving) >> (8u << step));
    };
    move(0);
    move(1);
    move(2);
    store8(out + write, word);
    return write + 8 - static_cast<std::size_t>(upto >> 56);
}

// Whether exactly one of 16 compared bytes matched, and where.
bool single(const Words& matched, std::size_t& at)
{
    const std::uint64_t word = matched.low != 0 ? matched.low : matched.high;
    if (word == 0 || (matched.low != 0 && matched.high != 0))
        return false;
    const std::size_t byte = static_cast<std::size_t>(std::countr_zero(word)) / 8;
    if (word != std::uint64_t{0xFF} << (8 * byte))
        return false;
    at = byte + (matched.low != 0 ? 0 : 8);
    return true;
}

Decoded decode_portable(const unsigned char* in, std::size_t count, unsigned char* out)
{
    const Bytes16 crs = splat16(cr), marks = splat16(text_end_mark);
    std::size_t read = 0, write = 0;
    while (read + 64 <= count) {
        const Bytes16 a = load16(in + read), b = load16(in + read + 16), c = load16(in + read + 32),
                      d = load16(in + read + 48);
        const auto either = (a == crs) | (a == marks) | (b == crs) | (b == marks) | (c == crs) |
                            (c == marks) | (d == crs) | (d == marks);
        if (words(either).none()) {
            store16(out + write, a);
            store16(out + write + 16, b);
            store16(out + write + 32, c);
            store16(out + write + 48, d);
            read += 64;
            write += 64;
            continue;
        }
        for (const std::size_t end = read + 64; read < end; read += 16) {
            const Bytes16 v = load16(in + read);
            if (!words(v == marks).none())
                return finish(in, read, count, out, write);
            const Words found = words(v == crs);
            std::size_t at = 0;
            if (found.none()) {
                store16(out + write, v);
                write += 16;
            } else if (single(found, at) && read + 32 <= count) {
                // Stored as they are, then the 16 bytes after the CR over
                // it and what was stored past it.
                store16(out + write, v);
                store16(out + write + at, load16(in + read + at + 1));
                write += 15;
            } else {
                const Words bytes = words(v);
                write = close_up(bytes.low, found.low, out, write);
                write = close_up(bytes.high, found.high, out, write);
            }
        }
    }
    return finish(in, read, count, out, write);
}

// skip_text from `read` on, `got` text bytes counted so far, one by one:
// the last stretch, or the one that holds the 0x1A.
Skipped finish_skip(const unsigned char* in, std::size_t read, std::size_t count, std::size_t got,
                    std::size_t want)
{
    for (; read < count && got < want; ++read) {
        if (in[read] == text_end_mark)
            return {read, got, true};
        got += in[read] != cr ? 1 : 0;
    }
    return {read, got, false};
}

// 16 bytes a step, counting the CRs, until the step that holds a 0x1A or
// the last text byte wanted.
Skipped skip_portable(const unsigned char* in, std::size_t count, std::size_t want)
{
    const Bytes16 crs = splat16(cr), marks = splat16(text_end_mark);
    std::size_t read = 0, got = 0;
    for (; read + 16 <= count; read += 16) {
        const Bytes16 v = load16(in + read);
        if (!words(v == marks).none())
            break;
        const Words found = words(v == crs);
        const auto kept = static_cast<std::size_t>(16 - std::popcount(found.low & ones) -
                                                   std::popcount(found.high & ones));
        if (got + kept >= want)
            break;
        got += kept;
    }
    return finish_skip(in, read, count, got, want);
}

#ifdef VANTRELLIS_X86_PATHS

// For each set of CRs among eight bytes (bit i for byte i), where each kept
// byte comes from, in order, and how many are kept.
struct Squeeze {
    std::array<std::array<unsigned char, 8>, 256> from;
    std::array<unsigned char, 256> kept;
};

constexpr Squeeze make_squeeze()
{
    Squeeze s{};
    for (unsigned set = 0; set < 256; ++set) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((set >> i & 1) == 0)
                s.from[set][n++] = static_cast<unsigned char>(i);
        s.kept[set] = static_cast<unsigned char>(n);
        for (; n < 8; ++n)
            s.from[set][n] = 0x80;  // a shuffle's zero byte
    }
    return s;
}

alignas(64) constexpr Squeeze squeeze = make_squeeze();

// 16 bytes whose CRs are `set` (bit i for byte i), closed up from `write`
// on, eight at a time; stores 16 bytes from there at most.
__attribute__((target("ssse3"))) std::size_t squeeze16(__m128i bytes, unsigned set,
                                                        unsigned char* out, std::size_t write)
{
    const unsigned low = set & 0xFF, high = set >> 8;
    const auto order = [](unsigned crs) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(squeeze.from[crs].data()));
    };
    const __m128i low_order = order(low), high_order = order(high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + write), _mm_shuffle_epi8(bytes, low_order));
    write += squeeze.kept[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + write),
                     _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), high_order));
    return write + squeeze.kept[high];
}

__attribute__((target("avx2"))) __m256i load32(const unsigned char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) void store32(unsigned char* at, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// Whether any byte of `a` or `b` is `c`'s.
__attribute__((target("avx2"))) bool either32(__m256i a, __m256i b, __m256i c)
{
    const __m256i found = _mm256_or_si256(_mm256_cmpeq_epi8(a, c), _mm256_cmpeq_epi8(b, c));
    return !_mm256_testz_si256(found, found);
}

// The bytes of `v` that are `c`'s, as bits.
__attribute__((target("avx2"))) std::uint64_t matching32(__m256i v, __m256i c)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

// 64 bytes a step.  Until the first CR they only go where they lie.  From
// there on, 64 bytes holding at most one CR are blended with the same
// bytes loaded one place on, taken from the CR's place up, and stored once
// (no branch on where the CR is, or whether there is one); more CRs are
// closed up by shuffles.  Eight steps in a row without a CR go back to
// plain copying.
__attribute__((target("avx2"))) Decoded decode_avx2(const unsigned char* in, std::size_t count,
                                                   unsigned char* out)
{
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i marks = _mm256_set1_epi8(static_cast<char>(text_end_mark));
    const __m256i places_low = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                30, 31);
    const __m256i places_high = _mm256_add_epi8(places_low, _mm256_set1_epi8(32));
    std::size_t read = 0, write = 0;
    for (;;) {
        for (; read + 64 <= count; read += 64, write += 64) {
            const __m256i a = load32(in + read), b = load32(in + read + 32);
            const __m256i either =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, crs), _mm256_cmpeq_epi8(b, crs)),
                                _mm256_or_si256(_mm256_cmpeq_epi8(a, marks),
                                                _mm256_cmpeq_epi8(b, marks)));
            if (!_mm256_testz_si256(either, either))
                break;
            store32(out + write, a);
            store32(out + write + 32, b);
        }
        int quiet = 0;  // steps in a row without a CR
        while (read + 65 <= count && quiet < 8) {
            const __m256i a = load32(in + read), b = load32(in + read + 32);
            if (either32(a, b, marks))
                return finish(in, read, count, out, write);
            const std::uint64_t set = matching32(a, crs) | matching32(b, crs) << 32;
            if ((set & (set - 1)) == 0) {
                // From the CR's place (64 when none) up, the byte after.
                const int at = std::countr_zero(set);
                const __m256i before = _mm256_set1_epi8(static_cast<char>(at - 1));
                const __m256i low = _mm256_blendv_epi8(a, load32(in + read + 1),
                                                       _mm256_cmpgt_epi8(places_low, before));
                const __m256i high = _mm256_blendv_epi8(b, load32(in + read + 33),
                                                        _mm256_cmpgt_epi8(places_high, before));
                store32(out + write, low);
                store32(out + write + 32, high);
                write += set != 0 ? 63 : 64;
                quiet = set != 0 ? 0 : quiet + 1;
            } else {
                const auto crs_of = [set](unsigned sixteenth) {
                    return static_cast<unsigned>(set >> (16 * sixteenth) & 0xFFFF);
                };
                write = squeeze16(_mm256_castsi256_si128(a), crs_of(0), out, write);
                write = squeeze16(_mm256_extracti128_si256(a, 1), crs_of(1), out, write);
                write = squeeze16(_mm256_castsi256_si128(b), crs_of(2), out, write);
                write = squeeze16(_mm256_extracti128_si256(b, 1), crs_of(3), out, write);
                quiet = 0;
            }
            read += 64;
        }
        if (quiet < 8)
            return finish(in, read, count, out, write);
    }
}

// The same with 16-byte vectors, for processors without AVX2 (the small
// Atom-class boards among them).
__attribute__((target("ssse3"))) Decoded decode_ssse3(const unsigned char* in, std::size_t count,
                                                     unsigned char* out)
{
    const __m128i crs = _mm_set1_epi8(static_cast<char>(cr));
    const __m128i marks = _mm_set1_epi8(static_cast<char>(text_end_mark));
    const auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const auto store = [](unsigned char* at, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    };
    std::size_t read = 0, write = 0;
    while (read + 64 <= count) {
        const __m128i a = load(in + read), b = load(in + read + 16), c = load(in + read + 32),
                      d = load(in + read + 48);
        const __m128i a_crs = _mm_cmpeq_epi8(a, crs), b_crs = _mm_cmpeq_epi8(b, crs),
                      c_crs = _mm_cmpeq_epi8(c, crs), d_crs = _mm_cmpeq_epi8(d, crs);
        const __m128i any_mark =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, marks), _mm_cmpeq_epi8(b, marks)),
                         _mm_or_si128(_mm_cmpeq_epi8(c, marks), _mm_cmpeq_epi8(d, marks)));
        const __m128i either =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(a_crs, b_crs), _mm_or_si128(c_crs, d_crs)), any_mark);
        if (_mm_movemask_epi8(either) == 0) {
            store(out + write, a);
            store(out + write + 16, b);
            store(out + write + 32, c);
            store(out + write + 48, d);
            read += 64;
            write += 64;
            continue;
        }
        if (_mm_movemask_epi8(any_mark) != 0)
            break;
        const auto bits = [](__m128i low, __m128i high) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(low))} |
                   std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(high))} << 16;
        };
        const std::uint64_t set = bits(a_crs, b_crs) | bits(c_crs, d_crs) << 32;
        store(out + write, a);
        store(out + write + 16, b);
        store(out + write + 32, c);
        store(out + write + 48, d);
        if ((set & (set - 1)) == 0 && read + 128 <= count) {
            const std::size_t at = static_cast<std::size_t>(std::countr_zero(set));
            for (std::size_t k = 0; k < 64; k += 16)
                store(out + write + at + k, load(in + read + at + 1 + k));
            read += 64;
            write += 63;
            continue;
        }
        write = squeeze16(a, static_cast<unsigned>(set & 0xFFFF), out, write);
        write = squeeze16(b, static_cast<unsigned>(set >> 16 & 0xFFFF), out, write);
        write = squeeze16(c, static_cast<unsigned>(set >> 32 & 0xFFFF), out, write);
        write = squeeze16(d, static_cast<unsigned>(set >> 48), out, write);
        read += 64;
    }
    return finish(in, read, count, out, write);
}

// 64 bytes a step, each closed up by one compress of the bytes that are
// not CRs, wherever its CRs lie and however many it holds: a stretch with
// none comes out as it went in, so no step branches on its CRs.  Answers
// with line ends at irregular places (one CR, then three, then none) cost
// the AVX2 way a mispredicted branch in most steps.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) Decoded
decode_avx512(const unsigned char* in, std::size_t count, unsigned char* out)
{
    const __m512i crs = _mm512_set1_epi8(static_cast<char>(cr));
    const __m512i marks = _mm512_set1_epi8(static_cast<char>(text_end_mark));
    std::size_t read = 0, write = 0;
    for (; read + 64 <= count; read += 64) {
        const __m512i v = _mm512_loadu_si512(in + read);
        if (_mm512_cmpeq_epi8_mask(v, marks) != 0)
            break;
        const __mmask64 kept = ~_mm512_cmpeq_epi8_mask(v, crs);
        _mm512_storeu_si512(out + write, _mm512_maskz_compress_epi8(kept, v));
        write += static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(kept)));
    }
    return finish(in, read, count, out, write);
}

// For each set of bits among eight, where its n-th set bit is (n from 0).
constexpr std::array<std::array<unsigned char, 8>, 256> make_set_bits()
{
    std::array<std::array<unsigned char, 8>, 256> at{};
    for (unsigned set = 0; set < 256; ++set)
        for (unsigned i = 0, n = 0; i < 8; ++i)
            if (set >> i & 1)
                at[set][n++] = static_cast<unsigned char>(i);
    return at;
}

alignas(64) constexpr auto set_bits = make_set_bits();

// Where the k-th set bit of `bits` is (k from 1; `bits` has k at least):
// the byte that holds it from the counts of the bytes before, each byte's
// count and their running sums made in the word itself, then a table.
__attribute__((target("popcnt"))) unsigned kth_set_bit(std::uint64_t bits, unsigned k)
{
    std::uint64_t c = bits - ((bits >> 1) & 0x5555555555555555u);
    c = (c & 0x3333333333333333u) + ((c >> 2) & 0x3333333333333333u);
    c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const std::uint64_t upto = c * ones;  // byte i: the set bits of bytes 0 to i
    // High bit of each byte whose running sum reaches k (sums are at most
    // 64, so no byte borrows from the next).
    const std::uint64_t reached = ((upto | 0x8080808080808080u) - k * ones) & 0x8080808080808080u;
    const auto byte = static_cast<unsigned>(std::countr_zero(reached)) / 8;
    const auto before = static_cast<unsigned>((upto << 8) >> (8 * byte)) & 0xFF;
    return 8 * byte + set_bits[(bits >> (8 * byte)) & 0xFF][k - before - 1];
}

// skip_text's steps with AVX2: a 64-bit mask of the CRs, its count, and in
// the step that holds the last text byte wanted, that byte's place in it.
__attribute__((target("avx2,popcnt"))) Skipped skip_avx2(const unsigned char* in,
                                                        std::size_t count, std::size_t want)
{
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i marks = _mm256_set1_epi8(static_cast<char>(text_end_mark));
    std::size_t read = 0, got = 0;
    if (want == 0)
        return {0, 0, false};
    for (; read + 64 <= count; read += 64) {
        const __m256i a = load32(in + read), b = load32(in + read + 32);
        if (either32(a, b, marks))
            break;
        const std::uint64_t text = ~(matching32(a, crs) | matching32(b, crs) << 32);
        const auto kept = static_cast<std::size_t>(std::popcount(text));
        if (got + kept >= want) {
            const unsigned last = kth_set_bit(text, static_cast<unsigned>(want - got));
            return {read + last + 1, want, false};
        }
        got += kept;
    }
    return finish_skip(in, read, count, got, want);
}

// The fastest way this processor runs; each way's processors run the ones
// before it too.
enum class Way { portable, ssse3, avx2, avx512 };

Way best_way()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2"))
        return Way::avx512;
    if (__builtin_cpu_supports("avx2"))
        return Way::avx2;
    if (__builtin_cpu_supports("ssse3"))
        return Way::ssse3;
    return Way::portable;
}

#endif

}  // namespace

namespace {

std::size_t plain_run_portable(const unsigned char* in, std::size_t count)
{
    if (const void* mark = std::memchr(in, text_end_mark, count))
        count = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - in);
    if (const void* found = std::memchr(in, cr, count))
        count = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - in);
    return count;
}

#ifdef VANTRELLIS_X86_PATHS
// One pass for both bytes, 128 at a time, to the stretch that holds one.
// The four loads of a stretch are written out: left as a loop (GCC does
// not unroll one at -O2) its count and branch cost as much as the looks.
__attribute__((target("avx2"))) std::size_t plain_run_avx2(const unsigned char* in,
                                                          std::size_t count)
{
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(cr));
    const __m256i marks = _mm256_set1_epi8(static_cast<char>(text_end_mark));
    const auto either = [&](const unsigned char* at) __attribute__((target("avx2"))) {
        const __m256i v = load32(at);
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, crs), _mm256_cmpeq_epi8(v, marks));
    };
    std::size_t at = 0;
    for (; at + 128 <= count; at += 128) {
        const __m256i found = _mm256_or_si256(_mm256_or_si256(either(in + at), either(in + at + 32)),
                                              _mm256_or_si256(either(in + at + 64), either(in + at + 96)));
        if (!_mm256_testz_si256(found, found))
            return at + plain_run_portable(in + at, 128);  // within the stretch
    }
    return at + plain_run_portable(in + at, count - at);
}
#endif

}  // namespace

std::size_t plain_run(const unsigned char* in, std::size_t count)
{
#ifdef VANTRELLIS_X86_PATHS
    static const bool avx2 = best_way() >= Way::avx2;
    if (avx2)
        return plain_run_avx2(in, count);
#endif
    return plain_run_portable(in, count);
}

Skipped skip_text(const unsigned char* in, std::size_t count, std::size_t want)
{
#ifdef VANTRELLIS_X86_PATHS
    static const bool avx2 = best_way() >= Way::avx2;
    if (avx2)
        return skip_avx2(in, count, want);
#endif
    return skip_portable(in, count, want);
}

std::span<const DecodePath> decode_paths()
{
    static const DecodePath all[] = {
        {"portable", decode_portable, skip_portable},
#ifdef VANTRELLIS_X86_PATHS
        {"ssse3", decode_ssse3, skip_portable},
        {"avx2", decode_avx2, skip_avx2},
        {"avx512", decode_avx512, skip_avx2},
#endif
    };
#ifdef VANTRELLIS_X86_PATHS
    static const std::size_t usable = 1 + static_cast<std::size_t>(best_way());
#else
    constexpr std::size_t usable = 1;
#endif
    return {all, usable};
}

Decoded decode_text_into(const unsigned char* in, std::size_t count, unsigned char* out)
{
#ifdef VANTRELLIS_X86_PATHS
    static const Way way = best_way();
    if (way == Way::avx512)
        return decode_avx512(in, count, out);
    if (way == Way::avx2)
        return decode_avx2(in, count, out);
    if (way == Way::ssse3)
        return decode_ssse3(in, count, out);
#endif
    return decode_portable(in, count, out);
}

}  // namespace vantrellis
