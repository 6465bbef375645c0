// The player record, its byte rules, and the data file.
#include "files/file_calls.h"
#include "store/append.h"
#include "store/data_file.h"
#include "records/file_lock.h"
#include "records/game_reader.h"
#include "records/person.h"
#include "records/text_codec.h"
#include "records/text_codec_paths.h"
#include "files/escape.h"
#include "support/board.h"
#include "support/in_place_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string image(const person& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof p); }

person named(const std::string& name, unsigned char fill = 0)
{
    person p;
    std::memset(&p, fill, sizeof p);
    std::memcpy(p.name, name.c_str(), name.size() + 1);
    return p;
}

// As the player file holds it.
std::string encoded(const person& p) { return testing::crlf(image(p)); }

TEST(Person, PlaceholderByteByByte)
{
    person p;
    std::memset(&p, 0xAA, sizeof p);
    setplaceholder(p);
    EXPECT_EQ(image(p), testing::placeholder_record());
    EXPECT_EQ(encoded(p).size(), 874u);
}

TEST(Person, AgeIsLittleEndianSigned)
{
    person p{};
    p.set_age(-2);
    EXPECT_EQ(p.age[0], 0xFE);
    EXPECT_EQ(p.age[1], 0xFF);
    p.set_age(0x0D1A);
    EXPECT_EQ(p.age[0], 0x1A);
    EXPECT_EQ(p.age[1], 0x0D);
}

TEST(TextCodec, WritingDoublesLfReadingDropsCrAndStopsAtCtrlZ)
{
    const struct {
        const char* what;
        std::string in, written;
    } writes[] = {
        {"plain", "abc", "abc"},
        {"LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR stays on writing", "a\rb", "a\rb"},
    };
    for (const auto& w : writes) {
        unsigned char out[64];
        const std::size_t n =
            encode_text(reinterpret_cast<const unsigned char*>(w.in.data()), w.in.size(), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), w.written) << w.what;
    }
    const struct {
        const char* what;
        std::string in, read;
        bool ended;
    } reads[] = {
        {"plain", "abc", "abc", false},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", false},
        {"lone CRs", "\r\ra\rb\r", "ab", false},
        {"Ctrl-Z ends", testing::bytes("ab\x1a\r\ncd"), "ab", true},
        {"Ctrl-Z first", testing::bytes("\x1a" "abc"), "", true},
        {"empty", "", "", false},
    };
    for (const auto& r : reads) {
        const std::string in = r.in;
        std::string buf(in.size(), '\0');
        const Decoded d = decode_text_into(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                           reinterpret_cast<unsigned char*>(buf.data()));
        EXPECT_EQ(buf.substr(0, d.length), r.read) << r.what;
        EXPECT_EQ(d.ended, r.ended) << r.what;
    }
}

TEST(TextCodec, EveryCrIsDroppedWhereverItLiesInABlock)
{
    // Blocks of every length around the eight-byte steps, and long ones,
    // with CRs at each place, in runs, alone and many to eight bytes, and at
    // both ends: the bytes read are the others, in order.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 40; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {100, 201, 333});
    for (const std::size_t length : lengths) {
        for (std::size_t every = 1; every <= 19; ++every) {
            for (std::size_t first = 0; first < every; ++first) {
                std::string block;
                for (std::size_t i = 0; i < length; ++i)
                    block += i % every == first ? '\r' : static_cast<char>('a' + i % 26);
                std::string expected = block;
                std::erase(expected, '\r');
                std::string buf(block.size(), '\0');
                const Decoded d =
                    decode_text_into(reinterpret_cast<const unsigned char*>(block.data()), block.size(),
                                     reinterpret_cast<unsigned char*>(buf.data()));
                EXPECT_EQ(buf.substr(0, d.length), expected) << length << " " << every << " " << first;
                EXPECT_EQ(d.used, length);
            }
        }
    }
}

// decode_text_into: each of its ways this processor runs, and itself (the
// way it picked).
std::vector<DecodePath> ways_into()
{
    std::vector<DecodePath> ways(decode_paths().begin(), decode_paths().end());
    ways.push_back({"decode_text_into", decode_text_into, skip_text});
    return ways;
}

// What a decoder delivered, and whether and where a 0x1A ended it.
struct Reading {
    std::string text;
    bool ended = false;
    std::size_t used = 0;
    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reading& r)
{
    return os << escape_bytes(r.text, HighBytes::escaped) << (r.ended ? " ended at " : " all ") << r.used;
}

// `in` decoded by `way` from a buffer of its exact size into one of the
// same room followed by guard bytes: neither the input nor a guard byte may
// change.
Reading read_into(const DecodePath& way, const std::string& in)
{
    const std::vector<unsigned char> source(in.begin(), in.end());
    std::vector<unsigned char> input = source;
    std::vector<unsigned char> out(in.size() + 64, 0xEE);
    const Decoded d = way.decode(input.data(), input.size(), out.data());
    EXPECT_EQ(input, source) << way.name << ": the bytes read changed";
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(in.size()), out.end(),
                            [](unsigned char c) { return c == 0xEE; }))
        << way.name << ": written past the room of " << in.size();
    EXPECT_LE(d.length, in.size()) << way.name;
    return {std::string(out.begin(), out.begin() + static_cast<long>(std::min(d.length, in.size()))),
            d.ended, d.used};
}

TEST(TextCodec, APlainRunEndsAtTheFirstCrOrCtrlZWhereverItLies)
{
    // The reader delivers a block as read up to here: every place of the
    // first CR or Ctrl-Z around the 128-byte steps and in a read block's
    // length, with other CRs and marks after it and 0x0A, 0x0C, 0x1B beside
    // it, which must not count.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 200; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {255, 256, 257, 4096, std::size_t{128} * 1024});
    for (const std::size_t length : lengths) {
        std::string block(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            block[i] = "\x0a\x0c\x1b\x19\x0e AZ\xff"[i % 9];
        const auto run = [](const std::string& b) {
            return plain_run(reinterpret_cast<const unsigned char*>(b.data()), b.size());
        };
        EXPECT_EQ(run(block), length) << length;
        const std::size_t step = length > 300 ? 997 : 1;
        for (std::size_t at = 0; at < length; at += step) {
            for (const char first : {'\r', '\x1a'}) {
                std::string b = block;
                b[at] = first;
                if (at + 1 < length)
                    b[length - 1] = first == '\r' ? '\x1a' : '\r';
                EXPECT_EQ(run(b), at) << length << " " << at << " " << int(first);
            }
        }
    }
}

TEST(TextCodec, DecodingIntoAnotherBufferDropsCrAndStopsAtCtrlZ)
{
    const std::string sixty_three(63, 'a'), sixty_four(64, 'b');
    const struct {
        const char* what;
        std::string in;
        Reading read;
    } reads[] = {
        {"empty", "", {"", false, 0}},
        {"plain", "abc", {"abc", false, 3}},
        {"CR LF", "a\r\nb\r\n", {"a\nb\n", false, 6}},
        {"lone CRs", "\r\ra\rb\r", {"ab", false, 6}},
        {"only CRs", "\r\r\r", {"", false, 3}},
        {"Ctrl-Z ends", testing::bytes("ab\x1a\r\ncd"), {"ab", true, 2}},
        {"Ctrl-Z first", testing::bytes("\x1a" "abc"), {"", true, 0}},
        {"Ctrl-Z last", testing::bytes("a\rb\x1a"), {"ab", true, 3}},
        {"the first Ctrl-Z counts", testing::bytes("a\x1a" "b\x1a"), {"a", true, 1}},
        {"CRs after the Ctrl-Z count for nothing", testing::bytes("\r\x1a\r\r"), {"", true, 1}},
        {"NUL and 0xFF are bytes like others", testing::bytes("\0\xff\r\0"),
         {testing::bytes("\0\xff\0"), false, 4}},
        {"CR at the end of a 64-byte step", sixty_three + "\r" + sixty_four,
         {sixty_three + sixty_four, false, 128}},
        {"CR at the start of the next", sixty_three + "x\r" + sixty_four,
         {sixty_three + "x" + sixty_four, false, 129}},
        {"Ctrl-Z at the start of the next", sixty_four + "\x1a" + sixty_four, {sixty_four, true, 64}},
        {"CR LF across a step", sixty_three + "\r\n" + sixty_four,
         {sixty_three + "\n" + sixty_four, false, 129}},
        {"a step of CRs", sixty_four + std::string(64, '\r') + sixty_three,
         {sixty_four + sixty_three, false, 191}},
    };
    for (const DecodePath& way : ways_into())
        for (const auto& r : reads)
            EXPECT_EQ(read_into(way, r.in), r.read) << way.name << ": " << r.what;
}

// Text whose bytes are neither CR nor 0x1A, different from one place to
// the next.
char text_byte(std::size_t i) { return static_cast<char>('A' + i % 53); }

// A block of `length` bytes with CRs at the places `crs` gives and a 0x1A
// at `mark` (or none past the end), the other places text: what it reads
// back is the text put in before the 0x1A.  After the 0x1A come CRs, text
// and another 0x1A, which count for nothing.
struct Shaped {
    std::string in;
    Reading read;
};

Shaped shaped(std::size_t length, const std::vector<std::size_t>& crs, std::size_t mark)
{
    Shaped s;
    s.read.used = std::min(mark, length);
    s.read.ended = mark < length;
    std::size_t next = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i > mark) {
            s.in += "\r\x1a z"[i % 4];
        } else if (i == mark) {
            s.in += '\x1a';
        } else if (std::find(crs.begin(), crs.end(), i) != crs.end()) {
            s.in += '\r';
        } else {
            s.in += text_byte(next);
            s.read.text += text_byte(next++);
        }
    }
    return s;
}

TEST(TextCodec, DecodingIntoTakesCrsAndCtrlZAtEveryPlace)
{
    // A CR, two, a run and a 0x1A at each place of blocks of every length
    // around the 8-, 16-, 32- and 64-byte steps and the end of the block
    // (the last bytes are closed up another way than the rest), and CRs far
    // enough apart for plain copying to take over again between them.
    constexpr std::size_t none = SIZE_MAX;
    const struct {
        const char* what;
        std::vector<std::size_t> after;  // more CRs, this far after the first
        std::size_t mark;                // the 0x1A this far after the first CR; none: no 0x1A
        bool cr;                         // a CR at the place
    } shapes[] = {
        {"a CR", {}, none, true},
        {"a 0x1A", {}, 0, false},
        {"two CRs side by side", {1}, none, true},
        {"two CRs 7 apart", {7}, none, true},
        {"two CRs 8 apart", {8}, none, true},
        {"two CRs 9 apart", {9}, none, true},
        {"two CRs 15 apart", {15}, none, true},
        {"two CRs 16 apart", {16}, none, true},
        {"two CRs 17 apart", {17}, none, true},
        {"two CRs 31 apart", {31}, none, true},
        {"two CRs 32 apart", {32}, none, true},
        {"two CRs 33 apart", {33}, none, true},
        {"two CRs 63 apart", {63}, none, true},
        {"two CRs 64 apart", {64}, none, true},
        {"two CRs 65 apart", {65}, none, true},
        {"eight CRs", {1, 2, 3, 4, 5, 6, 7}, none, true},
        {"every other byte", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}, none,
         true},
        {"a CR then a 0x1A", {}, 1, true},
        {"a CR, a 0x1A 9 bytes on", {}, 9, true},
        {"a CR, a 0x1A 40 bytes on", {}, 40, true},
        {"a CR, a 0x1A 70 bytes on", {}, 70, true},
        {"two CRs 513 apart", {513}, none, true},
        {"two CRs 600 apart", {600}, none, true},
        {"a CR, a 0x1A 600 bytes on", {}, 600, true},
    };
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 200; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {255, 256, 257, 320, 1000, 1100});
    const std::vector<DecodePath> ways = ways_into();
    int failures = 0;
    for (const auto& shape : shapes) {
        for (const std::size_t length : lengths) {
            for (std::size_t at = 0; at < length && failures < 20; ++at) {
                std::vector<std::size_t> crs;
                if (shape.cr)
                    crs.push_back(at);
                for (const std::size_t after : shape.after)
                    crs.push_back(at + after);
                const Shaped s = shaped(length, crs, shape.mark == none ? none : at + shape.mark);
                for (const DecodePath& way : ways) {
                    const Reading got = read_into(way, s.in);
                    if (got != s.read) {
                        ADD_FAILURE() << way.name << ": " << shape.what << " at " << at << " of "
                                      << length << ": " << got << " instead of " << s.read;
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST(TextCodec, DecodingIntoTakesEverySetOfCrsAmongSixteenBytes)
{
    // Every set of CRs among 16 bytes at the start of a 64-byte step, and
    // every set among 8 at each place of a step, in a block long enough
    // for every way of closing up.
    const std::vector<DecodePath> ways = ways_into();
    int failures = 0;
    const auto check = [&](std::size_t at, unsigned set, unsigned width) {
        std::vector<std::size_t> crs;
        for (unsigned i = 0; i < width; ++i)
            if (set >> i & 1)
                crs.push_back(at + i);
        const Shaped s = shaped(256, crs, SIZE_MAX);
        for (const DecodePath& way : ways) {
            const Reading got = read_into(way, s.in);
            if (got != s.read && failures++ < 20)
                ADD_FAILURE() << way.name << ": CRs " << set << " of " << width << " at " << at
                              << ": " << got << " instead of " << s.read;
        }
    };
    for (unsigned set = 0; set < 0x10000; ++set)
        check(64, set, 16);
    for (std::size_t at = 0; at < 64; ++at)
        for (unsigned set = 0; set < 0x100; ++set)
            check(64 + at, set, 8);
}

TEST(TextCodec, PassingOverTextEndsJustAfterTheLastByteWantedOrAtTheCtrlZ)
{
    // Blocks from no CR to nothing but CRs, with and without a 0x1A, of
    // lengths around the 16- and 64-byte steps, and every number of text
    // bytes wanted: each way against the rules taken a byte at a time.
    const auto model = [](const std::string& in, std::size_t want) {
        std::size_t got = 0, i = 0;
        for (; i < in.size() && got < want; ++i) {
            if (in[i] == '\x1a')
                return Skipped{i, got, true};
            got += in[i] != '\r' ? 1 : 0;
        }
        return Skipped{i, got, false};
    };
    std::mt19937 random(11);
    const std::vector<DecodePath> ways = ways_into();
    int failures = 0;
    for (const int crs_in_100 : {0, 2, 30, 50, 90, 100}) {
        for (const bool marked : {false, true}) {
            for (const std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000}) {
                std::string in(length, 'a');
                for (char& c : in)
                    if (static_cast<int>(random() % 100) < crs_in_100)
                        c = '\r';
                if (marked && length > 0)
                    in[random() % length] = '\x1a';
                for (std::size_t want = 0; want <= length + 1; ++want) {
                    const Skipped m = model(in, want);
                    for (const DecodePath& way : ways) {
                        const Skipped got = way.skip(reinterpret_cast<const unsigned char*>(in.data()),
                                                     in.size(), want);
                        if ((got.used != m.used || got.length != m.length || got.ended != m.ended) &&
                            failures++ < 20)
                            ADD_FAILURE() << way.name << ": " << crs_in_100 << "% CRs, "
                                          << (marked ? "a 0x1A, " : "") << length << " bytes, "
                                          << want << " wanted: " << got.used << "/" << got.length
                                          << (got.ended ? " ended" : "") << " instead of " << m.used
                                          << "/" << m.length << (m.ended ? " ended" : "");
                    }
                }
            }
        }
    }
}

TEST(TextCodec, DecodingIntoGivesWhatDecodingInPlaceGives)
{
    // Random blocks, from no CR to nothing but CRs, with CR LF pairs, lone
    // CRs, and now and then a 0x1A, against the in-place decoder (written
    // another way): the same bytes, end and count.
    std::mt19937_64 random(2026);
    const double cr_rates[] = {0.0, 0.001, 0.014, 0.05, 0.2, 0.5, 0.9, 1.0};
    const double mark_rates[] = {0.0, 0.0002, 0.005};
    const std::vector<DecodePath> ways = ways_into();
    int failures = 0;
    for (int round = 0; round < 6000 && failures < 20; ++round) {
        const double cr_rate = cr_rates[round % 8];
        const double mark_rate = mark_rates[round / 8 % 3];
        const std::size_t length = round % 50 == 0
                                       ? std::size_t{128} * 1024
                                       : std::uniform_int_distribution<std::size_t>(0, 1500)(random);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::string block;
        while (block.size() < length) {
            const double c = chance(random);
            if (c < mark_rate)
                block += '\x1a';
            else if (c < mark_rate + cr_rate)
                block += chance(random) < 0.7 ? "\r\n" : "\r";
            else if (const auto byte = static_cast<char>(random()); byte != '\r' && byte != '\x1a')
                block += byte;
        }
        block.resize(length);
        std::string in_place = block;
        const Decoded d = testing::decode_in_place(reinterpret_cast<unsigned char*>(in_place.data()),
                                                   in_place.size());
        const Reading want{in_place.substr(0, d.length), d.ended, d.used};
        for (const DecodePath& way : ways) {
            const Reading got = read_into(way, block);
            const auto brief = [](const Reading& r) {
                return std::to_string(r.text.size()) + (r.ended ? " ended at " : " all ") +
                       std::to_string(r.used);
            };
            if (got != want && failures++ < 20)
                ADD_FAILURE() << way.name << ": round " << round << ", " << length << " bytes, CR rate "
                              << cr_rate << ": " << brief(got) << " instead of " << brief(want);
        }
    }
}

// What a search of the file at `path` for `name` saw, with `calls` in place.
SearchResult seen_by_search(const std::string& path, const std::string& name,
                            const FileCalls& calls = file_calls())
{
    const SwappedFileCalls in_place(calls);
    DataFile df;
    person p{};
    SearchResult seen;
    if (df.opendatafile(path.c_str(), "r")) {
        const int found = df.findperson(name.c_str(), p);
        seen = df.seen();
        seen.found = found != 0;
    }
    return seen;
}

// The new caller `p` stored with `calls` in place.
bool append_with(const FileCalls& calls, const std::string& path, const SearchResult& seen,
                 const person& p)
{
    const SwappedFileCalls in_place(calls);
    return append_new_caller(path.c_str(), seen, p);
}

// A data file in a temporary directory, and a search of it.
struct Search {
    int found;
    person p;
    bool clean;
};

Search search(const std::string& file_bytes, const std::string& name, const person& before)
{
    TempDir dir;
    write_file(dir / "corvane.dat", file_bytes);
    DataFile df;
    Search s{0, before, false};
    EXPECT_TRUE(df.opendatafile((dir / "corvane.dat").c_str(), "r"));
    s.found = df.findperson(name.c_str(), s.p);
    s.clean = df.seen().end == EndAsRead::whole;
    df.closedatafile();
    return s;
}

TEST(Search, FindsTheFirstExactMatch)
{
    person first = named("Alice", 'a');
    person second = named("Alice", 'b');
    const std::string file = encoded(named("Bob")) + encoded(first) + encoded(second);
    const Search s = search(file, "Alice", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(image(s.p), image(first));
    for (const char* miss : {"alice", "Alic", "Alice ", "ALICE"})
        EXPECT_EQ(search(file, miss, person{}).found, 0) << miss;
}

TEST(Search, WhatPHoldsWhenNotFound)
{
    const person before = named("before", 'z');
    const person last = named("Last", 'l');
    const std::string whole = encoded(named("First", 'f')) + encoded(last);

    const Search empty = search("", "Nobody", before);
    EXPECT_EQ(empty.found, 0);
    EXPECT_EQ(image(empty.p), image(before));
    EXPECT_TRUE(empty.clean);

    const Search all = search(whole, "Nobody", before);
    EXPECT_EQ(image(all.p), image(last));
    EXPECT_TRUE(all.clean);

    const std::string tail = "TornTail";
    const Search torn = search(whole + tail, "Nobody", before);
    EXPECT_EQ(torn.found, 0);
    EXPECT_EQ(image(torn.p), tail + image(last).substr(tail.size()));
    EXPECT_FALSE(torn.clean);

    const Search only_tail = search(tail, "Nobody", before);
    EXPECT_EQ(image(only_tail.p), tail + image(before).substr(tail.size()));
    EXPECT_FALSE(only_tail.clean);

    // A Ctrl-Z hides the rest of the file: whole records before it, but no
    // real end.
    const Search hidden = search(whole + "\x1a" + encoded(named("Hidden")), "Hidden", before);
    EXPECT_EQ(hidden.found, 0);
    EXPECT_EQ(image(hidden.p), image(last));
    EXPECT_FALSE(hidden.clean);
}

TEST(Search, NameFieldEdges)
{
    // An empty name matches a record whose name begins with NUL.
    EXPECT_EQ(search(encoded(named("x")) + encoded(named("")), "", person{}).found, 1);
    EXPECT_EQ(search(encoded(named("x")), "", person{}).found, 0);
    // A name field with no NUL in its 81 bytes never matches.
    person full;
    std::memset(&full, 'n', sizeof full);
    EXPECT_EQ(search(encoded(full), std::string(80, 'n'), person{}).found, 0);
    person eighty = named(std::string(80, 'n'));
    EXPECT_EQ(search(encoded(eighty), std::string(80, 'n'), person{}).found, 1);
}

TEST(Search, RecordsWithLfGrowAByteAndReadBackAsWritten)
{
    person p = named("Lf\nName", 'q');
    p.ans1[10] = '\n';
    const std::string bytes = encoded(p);
    EXPECT_EQ(bytes.size(), 876u);
    const Search s = search(encoded(named("a")) + bytes + encoded(named("b")), "Lf\nName", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(image(s.p), image(p));
}

TEST(Search, ManyRecordsAcrossReadBlocks)
{
    // Enough records, some with LFs, to cross the read buffer several times.
    std::string file;
    for (int i = 0; i < 600; ++i) {
        person r = named("p" + std::to_string(i), static_cast<unsigned char>(i % 7 == 0 ? '\n' : 'x'));
        file += encoded(r);
    }
    const Search s = search(file, "p599", person{});
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(s.p.name, std::string("p599"));
    EXPECT_EQ(static_cast<unsigned char>(s.p.ans3[0]), 'x');
    const Search miss = search(file, "p600", person{});
    EXPECT_EQ(miss.found, 0);
    EXPECT_EQ(miss.p.name, std::string("p599"));
    EXPECT_TRUE(miss.clean);
}

// The reader's 128 KiB read block.
constexpr std::size_t read_block = 128 * 1024;

// A memory source whose reads fail with EIO from `fails_from` on.
class FailingFrom final : public ByteSource {
public:
    FailingFrom(std::string_view bytes, std::uint64_t fails_from)
        : memory_(bytes), fails_from_(fails_from)
    {
    }
    std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= fails_from_) {
            errno = EIO;
            return -1;
        }
        return memory_.read_at(out, count, offset);
    }

private:
    MemorySource memory_;
    std::uint64_t fails_from_;
};

// A block as the hook is told it, less its bytes.
struct Told {
    std::size_t count;
    std::uint64_t at;
    bool plain;
    bool marked;
    std::uint64_t mark_at;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Told& t)
{
    return o << "{" << t.count << " at " << t.at << (t.plain ? ", plain" : "")
             << (t.marked ? ", marked at " + std::to_string(t.mark_at) : "") << "}";
}

class Blocks final : public BlockHook {
public:
    void block_read(const ReadBlock& b) override
    {
        told.push_back({b.count, b.at, b.plain, b.marked, b.mark_at});
    }
    std::vector<Told> told;
};

// Records named "r0", "r1" and so on; the one numbered `lf`, if any, with
// a line break in its first free answer.
std::string numbered(int count, int lf = -1)
{
    std::string file;
    for (int i = 0; i < count; ++i) {
        person r = named("r" + std::to_string(i));
        if (i == lf)
            r.ans1[3] = '\n';
        file += encoded(r);
    }
    return file;
}

TEST(GameReader, RecordsBlocksAndHowTheReadingEnded)
{
    const std::string plain = numbered(200) + "torn";  // two blocks, the second short
    const std::string crlf = numbered(200, 180);       // record 180 lies in the second block
    const std::string marked = numbered(3) + "\x1a" + numbered(200);
    const std::uint64_t mark = 3 * 874;
    using Stop = GameReader::Stop;
    const struct {
        const char* what;
        std::string_view file;
        std::uint64_t fails_from;
        bool hook;
        std::size_t records;  // whole records delivered
        std::string rest;
        Stop stop;
        int error;
        std::vector<Told> blocks;
    } cases[] = {
        {"plain blocks, a torn end", plain, UINT64_MAX, true, 200, "torn", Stop::real_end, 0,
         {{read_block, 0, true, false, 0}, {plain.size() - read_block, read_block, true, false, 0}}},
        {"a CR in the second block", crlf, UINT64_MAX, true, 200, "", Stop::real_end, 0,
         {{read_block, 0, true, false, 0}, {crlf.size() - read_block, read_block, false, false, 0}}},
        {"a 0x1A, read on for the hook", marked, UINT64_MAX, true, 3, "", Stop::end_mark, 0,
         {{read_block, 0, false, true, mark}, {marked.size() - read_block, read_block, false, true, mark}}},
        {"a 0x1A, no hook: nothing read after its block", marked, UINT64_MAX, false, 3, "",
         Stop::end_mark, 0, {}},
        {"a read failing after the 0x1A, for the hook", marked, read_block, true, 3, "",
         Stop::read_failed, EIO, {{read_block, 0, false, true, mark}}},
        {"a read failing after the 0x1A, no hook", marked, read_block, false, 3, "", Stop::end_mark, 0,
         {}},
        {"a read failing within the records", plain, read_block, true, read_block / 874,
         plain.substr(read_block / 874 * 874, read_block % 874), Stop::read_failed, EIO,
         {{read_block, 0, true, false, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingFrom source(c.file, c.fails_from);
        Blocks blocks;
        const auto reader = std::make_unique<GameReader>();
        reader->start(source, 0, c.hook ? &blocks : nullptr);
        EXPECT_EQ(reader->last(), nullptr);
        std::size_t records = 0;
        bool in_order = true;
        while (const unsigned char* record = reader->next())
            in_order = in_order && record_name(record) == "r" + std::to_string(records++);
        EXPECT_TRUE(in_order);
        EXPECT_EQ(records, c.records);
        // The last record stays through the reads that found no more.
        ASSERT_NE(reader->last(), nullptr);
        EXPECT_EQ(record_name(reader->last()), "r" + std::to_string(c.records - 1));
        EXPECT_EQ(reader->rest(), c.rest);
        EXPECT_EQ(reader->stop(), c.stop);
        EXPECT_EQ(reader->read_error(), c.error);
        EXPECT_EQ(reader->next(), nullptr);  // and stays ended
        EXPECT_EQ(reader->mark_at(), c.file == marked ? mark : 0);
        EXPECT_EQ(blocks.told, c.blocks);
    }
}

// A memory source whose reads give at most `most` bytes: blocks of that
// size, so that records cross their ends at every place.
class ShortReads final : public ByteSource {
public:
    ShortReads(std::string_view bytes, std::size_t most) : memory_(bytes), most_(most) {}
    std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override
    {
        return memory_.read_at(out, std::min(count, most_), offset);
    }

private:
    MemorySource memory_;
    std::size_t most_;
};

// Where a reading stands, as its face shows it.
struct Standing {
    std::string found;  // the record given, or "-" for none
    std::string last;
    std::string rest;
    GameReader::Stop stop;
    std::uint64_t offset;
    std::uint64_t mark_at;
    bool operator==(const Standing&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Standing& s)
{
    return o << "{found " << escape_bytes(s.found.substr(0, 12), HighBytes::escaped) << ", last "
             << escape_bytes(s.last.substr(0, 12), HighBytes::escaped) << ", rest " << s.rest.size()
             << " bytes, stop " << static_cast<int>(s.stop) << ", offset " << s.offset << ", mark at "
             << s.mark_at << "}";
}

Standing standing(const GameReader& reader, const unsigned char* found)
{
    const auto bytes = [](const unsigned char* r) {
        return r ? std::string(reinterpret_cast<const char*>(r), person_size) : std::string("-");
    };
    return {bytes(found),      bytes(reader.last()), std::string(reader.rest()), reader.stop(),
            reader.offset(), reader.mark_at()};
}

TEST(GameReader, FindingANameLeavesTheReadingAsNextRecordByRecordDoes)
{
    // Records with line breaks at scattered places (blocks holding CRs
    // are passed over without decoding), names that hold one, a torn end,
    // 0x1As within and between records; blocks of many sizes; names
    // first, last, in the middle, twice, and absent.  Each search, and a
    // second one after it, against the loop over next() it stands for.
    std::mt19937 random(5);
    const auto record = [&](const std::string& name, int breaks) {
        person r = named(name, 'x');
        for (int b = 0; b < breaks; ++b)
            r.bytes()[82 + random() % (person_size - 84)] = '\n';
        return encoded(r);
    };
    std::string scattered, plain_then_crs, names_with_breaks;
    for (int i = 0; i < 300; ++i) {
        scattered += record("r" + std::to_string(i), static_cast<int>(random() % 20));
        plain_then_crs += record("r" + std::to_string(i), i < 150 ? 0 : 3);
        names_with_breaks += record(i % 3 == 0 ? "a\nb" + std::to_string(i) : "r" + std::to_string(i),
                                    static_cast<int>(random() % 4));
    }
    scattered += record("r7", 5);  // a second r7, last
    const std::string torn = scattered + "r\r\nto";
    const std::string mark_inside = scattered.substr(0, 100 * 874 + 500) + "\x1a" + scattered.substr(100 * 874 + 500);
    const std::string mark_between = scattered.substr(0, 40 * 874) + "\x1a" + scattered.substr(40 * 874);
    const struct {
        const char* what;
        const std::string& file;
    } files[] = {{"scattered CRs", scattered},          {"plain, then CRs", plain_then_crs},
                 {"names holding a line break", names_with_breaks}, {"a torn end", torn},
                 {"a 0x1A within a record", mark_inside}, {"a 0x1A between records", mark_between}};
    const std::string names[] = {"r0", "r7", "r150", "r299", "a\nb3", "a\nb297", "absent", "r", ""};
    for (const auto& f : files) {
        for (const std::size_t block : {std::size_t{100}, std::size_t{873}, std::size_t{874},
                                        std::size_t{875}, std::size_t{4096}, std::size_t{10000},
                                        read_block}) {
            for (const std::string& name : names) {
                SCOPED_TRACE(std::string(f.what) + ", blocks of " + std::to_string(block) + ", " +
                             escape_bytes(name, HighBytes::escaped));
                ShortReads a(f.file, block), b(f.file, block);
                const auto finding = std::make_unique<GameReader>();
                const auto looping = std::make_unique<GameReader>();
                finding->start(a);
                looping->start(b);
                const auto loop = [&]() -> const unsigned char* {
                    while (const unsigned char* r = looping->next())
                        if (name_matches(r, name.c_str(), name.size()))
                            return r;
                    return nullptr;
                };
                for (int search = 0; search < 2; ++search) {
                    const unsigned char* found = finding->find(name.c_str(), name.size());
                    ASSERT_EQ(standing(*finding, found), standing(*looping, loop()));
                }
            }
        }
    }
}

TEST(DataFile, ReadpersonDeliversWholeRecordsThenTheTail)
{
    TempDir dir;
    const person a = named("A", 'a');
    write_file(dir / "f", encoded(a) + "xyz");
    DataFile df;
    ASSERT_TRUE(df.opendatafile((dir / "f").c_str(), "r"));
    person p = named("old", 'o');
    EXPECT_EQ(df.readperson(p), 1);
    EXPECT_EQ(image(p), image(a));
    EXPECT_EQ(df.readperson(p), 0);
    EXPECT_EQ(image(p).substr(0, 3), "xyz");
    EXPECT_EQ(image(p).substr(3), image(a).substr(3));
}

TEST(DataFile, CreatedOnlyWhenMissingAndNeverEmptied)
{
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    person p;
    setplaceholder(p);
    DataFile df;
    ASSERT_TRUE(df.opendatafile(path.c_str(), "w"));
    df.writeperson(p);
    df.closedatafile();
    EXPECT_EQ(read_file(path), encoded(p));

    // An existing file is never created again, nor emptied.
    EXPECT_FALSE(df.opendatafile(path.c_str(), "w"));
    EXPECT_EQ(read_file(path), encoded(p));
    // A directory of that name is no data file, and stays as it is.
    ::mkdir((dir / "d").c_str(), 0755);
    EXPECT_FALSE(df.opendatafile((dir / "d").c_str(), "r"));
    EXPECT_FALSE(df.opendatafile((dir / "d").c_str(), "w"));
    // A missing directory: nothing is created.
    EXPECT_FALSE(df.opendatafile((dir / "none/corvane.dat").c_str(), "w"));
    EXPECT_FALSE(testing::exists(dir / "none"));
}

TEST(DataFile, AppendNeverCreatesAndAddsOneWholeRecord)
{
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const person a = named("A\nB", 'a');
    const SearchResult none{false, EndAsRead::whole, 0, 0, 0, 0, false};
    EXPECT_FALSE(append_new_caller(path.c_str(), none, a));
    EXPECT_FALSE(testing::exists(path));
    write_file(path, "");
    const SearchResult empty = seen_by_search(path, "A\nB");
    EXPECT_TRUE(append_new_caller(path.c_str(), empty, a));
    EXPECT_EQ(read_file(path), encoded(a));
    // The same view again: the record is there by now, so it is not added twice.
    EXPECT_FALSE(append_new_caller(path.c_str(), empty, a));
    EXPECT_EQ(read_file(path), encoded(a));
}

TEST(DataFile, StorableOnlyWithoutCrAndCtrlZ)
{
    person p = named("ok", '\n');
    EXPECT_TRUE(storable(p));
    p.set_age(13);
    EXPECT_FALSE(storable(p));
    p.set_age(26);
    EXPECT_FALSE(storable(p));
    p.set_age(13 * 256);
    EXPECT_FALSE(storable(p));
    p.set_age(30);
    p.ans2[100] = 0x1A;
    EXPECT_FALSE(storable(p));
}

// Reads that fail before a given offset.
off_t read_from_at_least = 0;

ssize_t reads_only_from_there(int fd, void* buf, std::size_t count)
{
    if (::lseek(fd, 0, SEEK_CUR) < read_from_at_least) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

TEST(DataFile, WhatAnotherNodeWasWritingWhenTheSearchEndedIsReadAgainUnderTheLock)
{
    // The search takes no lock, so it may end on a record half written,
    // or on a final Ctrl-Z half replaced.  Under the lock that node is
    // done: its record is read from where it begins (counted back over the
    // CRs the reading drops), and nothing before it is read again.
    const std::string first = encoded(named("First", '\n'));  // CR LF throughout
    const std::string bob = encoded(named("Bob", '\n'));
    const std::string ann = encoded(named("Ann"));
    const struct {
        const char* what;
        std::string searched, then;  // the file as the search saw it, and once locked
        bool stored;
    } cases[] = {
        {"another caller half written", first + bob.substr(0, 700), first + bob, true},
        {"another caller cut after a CR", first + bob.substr(0, 2 * 81 + 1), first + bob, true},
        {"this caller half written", first + ann.substr(0, 300), first + ann, false},
        {"a Ctrl-Z half replaced", first + "\x1a" + bob.substr(1, 500), first + bob, true},
        {"a Ctrl-Z replaced, its first byte not yet", first + "\x1a" + bob.substr(1),
         first + bob, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, c.searched);
        const SearchResult seen = seen_by_search(path, "Ann");
        ASSERT_FALSE(seen.found);
        EXPECT_EQ(seen.whole_end, first.size());
        // The other node finishes in place, as its write would.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, c.then.data(), c.then.size(), 0), static_cast<ssize_t>(c.then.size()));
        ::close(fd);
        // Bytes before the whole end are never read again under the lock.
        FileCalls calls;
        read_from_at_least = static_cast<off_t>(first.size());
        calls.read = reads_only_from_there;
        EXPECT_EQ(append_with(calls, path, seen, named("Ann")), c.stored);
        EXPECT_EQ(read_file(path), c.stored ? c.then + ann : c.then);
    }
}

// Reads that deliver one record and then fail, as a failing disk does.
ssize_t fails_after_one_record(int fd, void* buf, std::size_t count)
{
    if (::lseek(fd, 0, SEEK_CUR) > 0) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count < person_size ? count : person_size);
}

TEST(DataFile, AReadErrorIsNotTheEndOfTheFile)
{
    // What lies past the error is unknown: it may hold the caller, or end
    // torn, so nothing is stored after it.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const std::string file = encoded(named("First")) + encoded(named("Ann"));
    write_file(path, file);
    FileCalls failing;
    failing.read = fails_after_one_record;
    const SearchResult seen = seen_by_search(path, "Ann", failing);
    EXPECT_FALSE(seen.found);
    EXPECT_EQ(seen.end, EndAsRead::hidden);
    EXPECT_FALSE(new_caller_is_stored(seen, named("Ann")));

    // The same when the error comes in what other nodes appended after the
    // search, read under the exclusive lock.
    write_file(path, encoded(named("First")));
    const SearchResult clean = seen_by_search(path, "Ann");
    ASSERT_EQ(clean.end, EndAsRead::whole);
    write_file(path, file);  // as if another node had appended
    EXPECT_FALSE(append_with(failing, path, clean, named("Ann")));
    EXPECT_EQ(read_file(path), file);
}

int no_locks(int, int)
{
    errno = ENOLCK;
    return -1;
}

TEST(DataFile, WithoutWorkingLocksOnlyPlainAppendsAreMade)
{
    // Completing a torn record or writing over a final Ctrl-Z needs the
    // file to itself; a plain append is made as on any board without locks.
    FileCalls unlocked;
    unlocked.flock = no_locks;
    const std::string whole = encoded(named("First"));
    const struct {
        const char* what;
        std::string file;
        EndAsRead end;
        bool stored;
    } cases[] = {
        {"whole records", whole, EndAsRead::whole, true},
        {"torn tail", whole + "torn", EndAsRead::torn, false},
        {"final Ctrl-Z", whole + "\x1a", EndAsRead::end_mark, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, c.file);
        const SearchResult seen = seen_by_search(path, "Ann", unlocked);
        EXPECT_EQ(seen.end, c.end) << c.what;
        EXPECT_FALSE(seen.lock_busy) << c.what;
        ASSERT_TRUE(new_caller_is_stored(seen, named("Ann"))) << c.what;
        EXPECT_EQ(append_with(unlocked, path, seen, named("Ann")), c.stored) << c.what;
        EXPECT_EQ(read_file(path), c.stored ? c.file + encoded(named("Ann")) : c.file) << c.what;
    }
}

// Half of each write goes in, as on a full disk.
ssize_t writes_half(int fd, const void* buf, std::size_t count)
{
    return ::write(fd, buf, count / 2);
}

TEST(DataFile, AShortWriteIsCutBackOnlyUnderTheExclusiveLock)
{
    // Without the lock another node may have appended behind the torn
    // bytes, and cutting back would take its record too.
    const std::string whole = encoded(named("First"));
    for (bool locks : {true, false}) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, whole);
        FileCalls calls;
        calls.write = writes_half;
        if (!locks)
            calls.flock = no_locks;
        const SearchResult seen = seen_by_search(path, "Ann", calls);
        EXPECT_FALSE(append_with(calls, path, seen, named("Ann")));
        EXPECT_EQ(read_file(path), locks ? whole : whole + encoded(named("Ann")).substr(0, 437))
            << locks;
    }
}

// Writes at an offset that fail in the way `pwrite_fault` says: the
// record's bytes after the mark (the first pwrite), or the mark's own byte
// (the second).
int pwrites_made = 0;
int pwrite_fails_at = 0;  // which pwrite fails, from 1
bool pwrite_half = false; // it writes half, else nothing
bool cut_back_works = true;

ssize_t faulty_pwrite(int fd, const void* buf, std::size_t count, off_t at)
{
    if (++pwrites_made != pwrite_fails_at)
        return ::pwrite(fd, buf, count, at);
    if (pwrite_half)
        return ::pwrite(fd, buf, count / 2, at);
    errno = ENOSPC;
    return -1;
}

int faulty_ftruncate(int fd, off_t length)
{
    if (!cut_back_works) {
        errno = EIO;
        return -1;
    }
    return ::ftruncate(fd, length);
}

TEST(DataFile, AFailedWriteOverTheEndMarkIsCutBackToTheFileAsItWas)
{
    // The record goes in behind the mark first and over it last, so a
    // failure at either step leaves bytes behind the mark that only the
    // cut-back takes away again.
    const std::string marked = encoded(named("First")) + "\x1a";
    const struct {
        const char* what;
        int fails_at;
        bool half;
        bool cut_back;
        std::size_t left_behind;  // bytes after the mark when it cannot be cut back
    } cases[] = {
        {"rest short", 1, true, true, 0},
        {"rest refused", 1, false, true, 0},
        {"mark refused", 2, false, true, 0},
        {"mark refused, no cut-back", 2, false, false, 873},
        {"rest short, no cut-back", 1, true, false, 436},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, marked);
        const SearchResult seen = seen_by_search(path, "Ann");
        ASSERT_EQ(seen.end, EndAsRead::end_mark) << c.what;
        FileCalls calls;
        calls.pwrite = faulty_pwrite;
        calls.ftruncate = faulty_ftruncate;
        pwrites_made = 0;
        pwrite_fails_at = c.fails_at;
        pwrite_half = c.half;
        cut_back_works = c.cut_back;
        EXPECT_FALSE(append_with(calls, path, seen, named("Ann"))) << c.what;
        const std::string now = read_file(path);
        EXPECT_EQ(now.substr(0, marked.size()), marked) << c.what;
        EXPECT_EQ(now.size() - marked.size(), c.left_behind) << c.what;
    }
    // With every call working the record takes the mark's place.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, marked);
    FileCalls calls;
    calls.pwrite = faulty_pwrite;
    pwrites_made = 0;
    pwrite_fails_at = 0;
    EXPECT_TRUE(append_with(calls, path, seen_by_search(path, "Ann"), named("Ann")));
    EXPECT_EQ(read_file(path), encoded(named("First")) + encoded(named("Ann")));
}

// A file that a sysop's tool keeps replacing, each new one locked by
// another process for a while after it is opened.
std::chrono::steady_clock::time_point last_open;

int open_and_note(const char* path, int flags, mode_t mode)
{
    last_open = std::chrono::steady_clock::now();
    return ::open(path, flags, mode);
}

int busy_for_a_while_after_each_open(int fd, int operation)
{
    if (std::chrono::steady_clock::now() - last_open < std::chrono::milliseconds(1200)) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return ::flock(fd, operation);
}

int always_replaced(const char* path, struct stat* st)
{
    const int r = ::stat(path, st);
    st->st_ino += 1;
    return r;
}

TEST(DataFile, OpeningAndLockingWaitsAtMostTheLockWaitInAll)
{
    // Each reopening after a new file came must not start the wait afresh.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, encoded(named("First")));
    FileCalls calls;
    calls.open = open_and_note;
    calls.flock = busy_for_a_while_after_each_open;
    calls.stat = always_replaced;
    const SwappedFileCalls in_place(calls);
    const auto start = std::chrono::steady_clock::now();
    OpenFile opened;
    const OpenWords words{"cannot open", {"directory"}, {"not regular"}, {"busy"}, {"replaced"}};
    const bool is_open = open_locked(path.c_str(), O_RDWR, words, opened);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(is_open);
    EXPECT_STREQ(opened.failure.why, "busy");
    EXPECT_EQ(opened.lock, Lock::busy);
    EXPECT_EQ(opened.fd, -1);
    EXPECT_GE(waited, lock_wait);
    EXPECT_LT(waited, lock_wait + std::chrono::milliseconds(150));
}

TEST(DataFile, AnUnreadableFileIsNeverChanged)
{
    // As root, permission bits do not stop reads, so the check runs in a
    // child that has given up root.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const std::string stored = encoded(named("Keep me", 'k'));
    write_file(path, stored);
    // Writable but not readable by the one who runs the game: an open that
    // empties files would succeed here.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(root ? ::chown(path.c_str(), 65534, 65534) : 0, 0);
    ::chmod(path.c_str(), 0200);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        DataFile df;
        if (df.opendatafile(path.c_str(), "r"))
            ::_exit(4);  // the test would prove nothing
        person p;
        setplaceholder(p);
        if (df.opendatafile(path.c_str(), "w"))
            df.writeperson(p);
        ::_exit(0);
    }
    ASSERT_EQ(testing::wait_status(pid), 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(read_file(path), stored);
}

}  // namespace
}  // namespace vantrellis
