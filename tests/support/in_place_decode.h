// A second decoder of the text byte rules, written another way (in place,
// eight bytes at a time), for tests and benchmarks to set beside the
// game's: what the two give for the same bytes must agree.
#pragma once

#include "records/text_codec.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrellis::testing {

inline constexpr std::uint64_t ones = 0x0101010101010101u;

// The high bit set in the byte of each 0x0D of `word`, and maybe in bytes
// after the first: zero when it holds no CR, a single bit when one.
inline std::uint64_t crs_in(std::uint64_t word)
{
    const std::uint64_t x = word ^ (ones * 0x0D);
    return (x - ones) & ~x & (ones * 0x80);
}

// Two memchr scans, for a Ctrl-Z and a CR; from the first CR on, one
// pass with a read and a write position moves every byte once, eight at a
// time: as they are when they hold no CR; the seven others closed up when
// they hold one; one by one when they hold more.  Each store ends within the eight bytes just loaded.
inline Decoded decode_in_place(unsigned char* data, std::size_t count)
{
    bool ended = false;
    if (const void* mark = std::memchr(data, text_end_mark, count)) {
        count = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - data);
        ended = true;
    }
    const void* cr = std::memchr(data, 0x0D, count);
    if (!cr)
        return {count, ended, count};
    std::size_t write = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data);
    std::size_t read = write + 1;
    constexpr bool little = std::endian::native == std::endian::little;
    while (read + 8 <= count) {
        std::uint64_t word;
        std::memcpy(&word, data + read, 8);
        const std::uint64_t crs = crs_in(word);
        if (crs == 0) {
            std::memcpy(data + write, &word, 8);
            write += 8;
            read += 8;
        } else if (little && (crs & (crs - 1)) == 0) {
            // The CR's byte taken out: the bytes above it move down one.
            const std::uint64_t below = (std::uint64_t{1} << (std::countr_zero(crs) - 7)) - 1;
            const std::uint64_t closed = (word & below) | ((word >> 8) & ~below);
            std::memcpy(data + write, &closed, 8);
            write += 7;
            read += 8;
        } else {
            for (const std::size_t end = read + 8; read < end; ++read) {
                data[write] = data[read];
                write += data[read] != 0x0D ? 1 : 0;
            }
        }
    }
    for (; read < count; ++read) {
        data[write] = data[read];
        write += data[read] != 0x0D ? 1 : 0;
    }
    return {write, ended, count};
}

}  // namespace vantrellis::testing
