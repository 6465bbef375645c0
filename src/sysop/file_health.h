// What the game will make of a player file, found from its bytes alone:
// the facts the sysop's tool reports and decides on.  Memory grows by one
// name hash a record, whatever the file holds.
#pragma once

#include "sysop/file_scan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrellis {

// Lists in the tool's texts name this many, then say how many more.
inline constexpr std::size_t listed_at_most = 10;

// The first few of a kind (record numbers, names, records dropped), and
// how many there are.
template <typename T>
struct Listed {
    std::vector<T> first;
    std::size_t count = 0;
    void add(T item)
    {
        if (first.size() < listed_at_most)
            first.push_back(std::move(item));
        ++count;
    }
};

struct RepeatedName {
    std::string name;
    Listed<std::size_t> records;  // 0-based, as the game reads them
};

struct Assessment {
    ScanFacts facts;
    std::size_t placeholders = 0;         // records equal to the placeholder
    Listed<std::size_t> nameless;         // names without a NUL: never found, 0-based
    std::vector<RepeatedName> repeated;   // names stored more than once, the first few
    std::size_t repeated_count = 0;
    std::size_t name_width = 0;           // the widest name as the listing shows it
    std::vector<std::uint64_t> found;     // hashes of the names the game finds, sorted

    // The game reads every byte as whole records, each found by its name.
    bool healthy() const { return facts.whole() && nameless.count == 0 && repeated_count == 0; }
    // The game stores new callers (the game's own reader says where).
    bool stores() const { return facts.end != EndAsRead::hidden; }
};

std::uint64_t name_hash(std::string_view name);

// What is asked of the names: only the listing's width, or also which are
// stored more than once and which the game finds.
enum class Names { width, all };

// A record the game reads, as a listing shows it.
struct ReadRecord {
    std::size_t index;           // 0-based, as the game reads them
    const unsigned char* bytes;  // person_size of them
    std::string_view name;       // record_name()
    bool ended;                  // the name has its NUL
    bool plain;                  // the name shows as it is: nothing in it is escaped
    bool placeholder;
};

class RecordVisitor {
public:
    virtual ~RecordVisitor() = default;
    virtual void record(const ReadRecord& record) = 0;
};

// One pass over the file, and for Names::all a second over it only when
// two names share a hash, to tell repeated names from a collision.
Assessment assess(ByteSource& source, Names names = Names::all);
Assessment assess(std::string_view file);

// The records the game reads of `source`, each told to `visitor`, and
// nothing judged: the listing's second pass, after `health` was found of
// the same source.
void read_records(ByteSource& source, const Assessment& health, RecordVisitor& visitor);

}  // namespace vantrellis
