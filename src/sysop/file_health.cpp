#include "sysop/file_health.h"

#include "files/escape.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace vantrellis {
namespace {

ReadRecord read_record(std::size_t index, const unsigned char* bytes)
{
    ReadRecord r{index, bytes, record_name(bytes), false, false, is_placeholder(bytes)};
    r.ended = r.name.size() < sizeof(person::name);
    r.plain = shows_as_is(r.name);
    return r;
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
    for (std::size_t pass = 0; pass < passes; ++pass) {
        std::size_t* const at = counts.data() + pass * places;
        std::size_t next = 0;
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
