#include "sysop/file_health.h"

#include "files/escape.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

namespace vantrellis {
namespace {

// A name field as a listing takes it.  One look, 16 bytes at a time (the
// first 32 at once), for the first byte that is a NUL or one escape_bytes
// changes: where that is the NUL, as in almost every record, the name ends
// there and shows as it is.  Any other name is looked at again the long
// way.
struct NameLook {
    std::size_t size;
    bool ended;
    bool plain;
};

// Bit i set where byte i of the 16 from `at` is odd: a NUL or escaped.  The
// comparison's 0xFF bytes gathered into bits by one multiply a word.
unsigned odd_bytes16(const unsigned char* at)
{
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    const auto splat = [](unsigned char c) { return Bytes16{} + c; };
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    const auto odd = (v < splat(0x20)) | (v == splat(0x7f)) | (v == splat('\\'));
    std::uint64_t words[2];
    std::memcpy(words, &odd, sizeof words);
    const auto bits = [](std::uint64_t word) {
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);  // the first byte lowest
        return static_cast<unsigned>(((word & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
    };
    return bits(words[0]) | bits(words[1]) << 8;
}

NameLook look_at_name(const unsigned char* record)
{
    // The first 32 bytes at once, as masks: most names end in them, and
    // no branch asks in which 16.
    const std::uint64_t first32 = odd_bytes16(record) | std::uint64_t{odd_bytes16(record + 16)} << 16;
    const auto first = static_cast<std::size_t>(std::countr_zero(first32 | std::uint64_t{1} << 32));
    if (first < 32 && record[first] == 0)
        return {first, true, true};
    if (first == 32) {
        for (std::size_t at = 32; at + 16 <= sizeof(person::name); at += 16) {
            const unsigned odd = odd_bytes16(record + at);
            if (odd == 0)
                continue;
            const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(odd));
            if (record[end] == 0)
                return {end, true, true};
            break;
        }
    }
    const std::string_view name = record_name(record);
    return {name.size(), name.size() < sizeof(person::name), shows_as_is(name)};
}

ReadRecord read_record(std::size_t index, const unsigned char* bytes)
{
    const NameLook name = look_at_name(bytes);
    // The placeholder's name is "nul": no other record needs the whole look.
    return {index, bytes, {reinterpret_cast<const char*>(bytes), name.size}, name.ended, name.plain,
            name.size == 3 && is_placeholder(bytes)};
}

class Census final : public ScanVisitor {
public:
    Census(Assessment& h, Names names) : h_(h), names_(names) {}
    void game_record(std::size_t index, const unsigned char* bytes) override
    {
        const ReadRecord r = read_record(index, bytes);
        if (r.placeholder)
            ++h_.placeholders;
        h_.name_width = std::max(h_.name_width, r.plain ? r.name.size() : escape_bytes(r.name).size());
        if (!r.ended)
            h_.nameless.add(index);
        else if (names_ == Names::all)
            h_.found.push_back(name_hash(r.name));
    }

private:
    Assessment& h_;
    Names names_;
};

// Each record, and nothing judged.
class Told final : public ScanVisitor {
public:
    explicit Told(RecordVisitor& to) : to_(to) {}
    void game_record(std::size_t index, const unsigned char* bytes) override
    {
        to_.record(read_record(index, bytes));
    }

private:
    RecordVisitor& to_;
};

// Sorts hashes; many in eight passes of a byte each, through a second
// array as long, the counts of all eight taken in one pass first.  A byte's
// 256 places stay in the cache where 16 bits' 65536 do not.
void sort_hashes(std::vector<std::uint64_t>& v)
{
    if (v.size() < (std::size_t{1} << 16)) {
        std::sort(v.begin(), v.end());
        return;
    }
    constexpr std::size_t passes = 8;
    constexpr std::size_t places = 256;
    std::vector<std::uint64_t> other(v.size());
    std::vector<std::size_t> counts(passes * places);
    for (const std::uint64_t h : v)
        for (std::size_t pass = 0; pass < passes; ++pass)
            ++counts[pass * places + ((h >> (8 * pass)) & 0xff)];
    // Passes go from the lowest byte up, and each keeps the order of equal bytes, so what earlier
    // passes sorted survives.
    for (std::size_t pass = 0; pass < passes; ++pass) {
        std::size_t* const at = counts.data() + pass * places;
        std::size_t next = 0;
        // Turns counts into starting places: counts 3, 0, 2 become 0, 3, 3.
        for (std::size_t i = 0; i < places; ++i)
            next += std::exchange(at[i], next);
        for (const std::uint64_t h : v)
            other[at[(h >> (8 * pass)) & 0xff]++] = h;
        v.swap(other);
    }
}

// The second pass: the names behind hashes met more than once.
class Repeats final : public ScanVisitor {
public:
    explicit Repeats(const std::vector<std::uint64_t>& shared) : shared_(shared) {}
    void game_record(std::size_t index, const unsigned char* record) override
    {
        if (!has_name_end(record))
            return;
        const std::string_view name = record_name(record);
        if (!std::binary_search(shared_.begin(), shared_.end(), name_hash(name)))
            return;
        RepeatedName& r = by_name_[std::string(name)];
        if (r.records.count == 0)
            r.name = name;
        r.records.add(index);
    }
    std::map<std::string, RepeatedName>& names() { return by_name_; }

private:
    const std::vector<std::uint64_t>& shared_;
    std::map<std::string, RepeatedName> by_name_;
};

}  // namespace

// Compare these only within one run, as std::hash does not promise the same value in another.
std::uint64_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

Assessment assess(ByteSource& source, Names names)
{
    Assessment h;
    Census census(h, names);
    h.facts = scan(source, census);
    sort_hashes(h.found);
    std::vector<std::uint64_t> shared;
    for (std::size_t i = 1; i < h.found.size(); ++i)
        if (h.found[i] == h.found[i - 1] && (shared.empty() || shared.back() != h.found[i]))
            shared.push_back(h.found[i]);
    if (shared.empty())
        return h;
    Repeats repeats(shared);
    scan(source, repeats);
    std::vector<RepeatedName> all;
    for (auto& [name, r] : repeats.names())
        if (r.records.count > 1)
            all.push_back(std::move(r));
    std::sort(all.begin(), all.end(), [](const RepeatedName& a, const RepeatedName& b) {
        return a.records.first[0] < b.records.first[0];
    });
    h.repeated_count = all.size();
    if (all.size() > listed_at_most)
        all.resize(listed_at_most);
    h.repeated = std::move(all);
    return h;
}

Assessment assess(std::string_view file)
{
    MemorySource source(file);
    return assess(source);
}

void read_records(ByteSource& source, const Assessment& health, RecordVisitor& visitor)
{
    Told told(visitor);
    scan_game_records(source, told, health.facts.plain_to);
}

}  // namespace vantrellis
