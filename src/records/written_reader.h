// The player file's records as their writers wrote them: the writing rule
// (each 0x0A written as 0x0D 0x0A) undone, where the game's reading drops
// every 0x0D.  Where the two differ, a lone 0x0D shifts what the game reads
// from there on; this reading gives back what was written, which is what a
// repair can restore.  It takes the blocks the game's reader read, as read.
#pragma once

#include "records/person.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// A whole record as written, as the reading meets it.
struct WrittenRecord {
    std::size_t index;          // 0-based, as written
    std::uint64_t at;           // where it begins in the file
    const unsigned char* bytes; // person_size of them
    std::string_view raw;       // its bytes in the file
};

class WrittenVisitor {
public:
    virtual ~WrittenVisitor() = default;
    virtual void written_record(const WrittenRecord& /*record*/) {}
    // File bytes that are in no whole record as written: an end mark where
    // a record would begin, the torn rest at the end.
    virtual void other_bytes(std::string_view /*raw*/) {}
};

// What the reading found.
struct WrittenFacts {
    std::size_t written = 0;       // whole records
    std::size_t torn = 0;          // bytes of the last, incomplete record
    std::uint64_t torn_at = 0;     // where it began in the file
    std::size_t marks = 0;         // 0x1A bytes where a record would begin
    std::size_t named = 0;         // whole records with a NUL in their name field
    std::size_t behind_mark = 0;   // whole records beginning after the game's 0x1A
    std::string head;              // the first record's first bytes, up to a name's 81
    std::uint64_t whole_end = 0;   // where the last whole record ends

    // The CRs the game drops that were not written for a 0x0A, before the
    // game's 0x1A: what the game reads is shifted from the first on.
    std::size_t lone_crs = 0;
    std::uint64_t first_lone_cr = 0;
    // The record as written that holds the first (`written` when it is the
    // torn rest), and its name.
    std::size_t shifted_from = 0;
    std::string shifted_name;
};

class WrittenReader {
public:
    // Reading from `at` on, where the record as written numbered `index`
    // begins.
    WrittenReader(WrittenFacts& facts, WrittenVisitor& visitor, std::uint64_t at = 0,
                  std::size_t index = 0);
    WrittenReader(const WrittenReader&) = delete;
    WrittenReader& operator=(const WrittenReader&) = delete;

    // `bytes` are the file's from `at` on, as read; `plain` when they
    // hold neither a 0x0D nor a 0x1A.
    void take(const unsigned char* bytes, std::size_t count, std::uint64_t at, bool plain);
    // No more bytes: the torn rest, if any, is told.
    void finish();
    // Where the game's reading stopped at a 0x1A, once known.
    // Records of the block at hand that began after it lie behind it.
    void mark_at(std::uint64_t at);

private:
    // Where the game's 0x1A is, when it lies before the end of the block at
    // hand (UINT64_MAX when not): the game learns it only after the block.
    std::uint64_t known_mark();
    void add(unsigned char c, const char* raw, std::size_t raw_count);
    // Bytes of the record at hand that hold no CR.
    void add_run(const unsigned char* run, std::size_t count);
    void record_done();
    // A CR the game drops, shifting what it reads from there on; none
    // counts after the game's 0x1A, which may lie in the block at hand.
    void add_lone_cr(std::uint64_t at);
    void whole(const unsigned char* record, std::string_view raw);
    void note_head(const unsigned char* record, std::size_t count);

    WrittenFacts& f_;
    WrittenVisitor& visitor_;
    std::size_t index_;
    std::size_t in_record_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t mark_at_ = UINT64_MAX;
    bool pending_cr_ = false;
    std::uint64_t end_ = 0;
    const unsigned char* block_ = nullptr;
    std::size_t block_count_ = 0;
    std::uint64_t block_at_ = 0;
    bool block_looked_ = false;
    std::vector<std::uint64_t> in_block_;  // starts of the block's whole records
    unsigned char record_[person_size] = {};
    std::string raw_;
};

// A file is taken for a player file when it is empty, or when its first
// record (as written) begins with a name, up to 80 bytes none of which is
// a control byte (0x01 to 0x1F, 0x7F), ended by a NUL or by the end of a
// shorter file, and at least half of its whole records have a NUL in their
// name field.  Text files, archives and programs fail at the first record.
bool looks_like_player_file(const WrittenFacts& facts);

}  // namespace vantrellis
