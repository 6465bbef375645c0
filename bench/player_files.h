// Player files at board scale and the boards that hold them, as the
// whole-run benchmarks make them: the placeholder, then callers of random
// names, each unique by its number, with line breaks in their free answers
// if asked (stored as CR LF, as DOS-era files have them).
#pragma once

#include "support/fixtures.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace vantrellis::bench {

inline std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// A caller's name: 4 to 27 random letters, then its number, which makes it
// unique.
inline std::string random_name(std::uint64_t& state, long i)
{
    std::string name;
    const int letters = 4 + static_cast<int>(next_random(state) % 24);
    for (int k = 0; k < letters; ++k)
        name += static_cast<char>('a' + next_random(state) % 26);
    return name + ' ' + std::to_string(i);
}

// The placeholder, then `records` callers of random names, each unique by
// its number; `breaks` line breaks in each caller's free answers; `tail`
// after the last.
inline void make_file(const std::string& path, long records, int breaks, const std::string& tail = "")
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string p = vantrellis::testing::placeholder_record();
    std::fwrite(p.data(), 1, p.size(), f);
    std::uint64_t state = 42;
    for (long i = 0; i < records; ++i) {
        std::string r = vantrellis::testing::placeholder_record(random_name(state, i));
        for (int b = 0; b < breaks; ++b)
            r[static_cast<std::size_t>(146 + b * 726 / breaks)] = '\n';
        const std::string stored = vantrellis::testing::crlf(r);
        std::fwrite(stored.data(), 1, stored.size(), f);
    }
    std::fwrite(tail.data(), 1, tail.size(), f);
    if (std::fclose(f) != 0)
        std::exit(1);
}

// Caller `i` as callers write their answers, stored as CR LF: each of the
// three free answers a few lines of any length (most short, some long, so
// that two or more line ends often share 64 bytes), up to its 241 bytes of
// text, and its NUL.
inline std::string written_record(std::uint64_t& state, long i)
{
    std::string r = vantrellis::testing::placeholder_record(random_name(state, i));
    for (const std::size_t answer : {146u, 388u, 630u}) {
        const std::size_t length = next_random(state) % 242;
        std::size_t line = 0;  // bytes left in the line, its line end included
        for (std::size_t k = 0; k < length; ++k) {
            if (line == 0)
                line = 1 + (next_random(state) % 4 == 0 ? next_random(state) % 120
                                                        : next_random(state) % 12);
            r[answer + k] = --line == 0 ? '\n' : static_cast<char>('a' + next_random(state) % 26);
        }
        r[answer + length] = '\0';
    }
    return vantrellis::testing::crlf(r);
}

// The placeholder, then `records` callers as they write their answers.
inline void make_written_file(const std::string& path, long records)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string p = vantrellis::testing::placeholder_record();
    std::fwrite(p.data(), 1, p.size(), f);
    std::uint64_t state = 7;
    for (long i = 0; i < records; ++i) {
        const std::string stored = written_record(state, i);
        std::fwrite(stored.data(), 1, stored.size(), f);
    }
    if (std::fclose(f) != 0)
        std::exit(1);
}

// A board directory under `root`: a door file for a caller the player file
// does not hold, and an empty data directory `corvane`.
inline std::string make_board(const std::string& root, const std::string& name)
{
    const std::string dir = root + "/" + name;
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/corvane").c_str(), 0755);
    vantrellis::testing::write_file(dir + "/chain.txt", vantrellis::testing::door_file("Bench Caller"));
    return dir;
}

}  // namespace vantrellis::bench
