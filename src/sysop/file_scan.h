// One pass over a player file's bytes, in blocks, never holding the file:
// a loop over the game's own reader, giving what the game reads, with each
// block as read handed to the reading of the records as written.
#pragma once

#include "records/byte_source.h"
#include "records/person.h"
#include "records/store_rule.h"
#include "records/written_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrellis {

// Told the records as written (and the bytes in none), and each record
// the game reads.
class ScanVisitor : public WrittenVisitor {
public:
    // Each whole record the game reads, 0-based.
    virtual void game_record(std::size_t /*index*/, const unsigned char* /*record*/) {}
};

// Where a scan begins: the file's start, or where the last whole record of
// an earlier scan ended (the records before it counted).
struct ScanStart {
    std::uint64_t at = 0;
    std::size_t game_records = 0;
    std::size_t written_records = 0;
};

// What one scan found: the records as written, and as the game reads them.
struct ScanFacts : WrittenFacts {
    std::uint64_t size = 0;  // bytes scanned, up to the end
    // The bytes before it hold no 0x0D and no 0x1A: a second reading of
    // the same file need not look at them again.
    std::uint64_t plain_to = 0;

    // As the game reads it.
    std::size_t records = 0;     // whole records
    std::string tail;            // the incomplete record after them (as read)
    bool marked = false;         // a 0x1A ended the reads ...
    std::uint64_t mark_at = 0;   // ... at this offset in the file
    std::uint64_t after_mark = 0;  // bytes in the file after that 0x1A
    EndAsRead end = EndAsRead::hidden;  // where the game stores the next new caller

    // Every byte of the file is read as whole records: no torn tail, no
    // bytes after a 0x1A, nothing shifted by a dropped 0x0D.  A last
    // byte 0x1A after whole records (a DOS copy's end mark) is allowed.
    bool whole() const { return tail.empty() && after_mark == 0 && lone_crs == 0; }
};

// Reads `source` from `start` to its end, telling `visitor` each record.
// A failed read throws Refusal, naming the source.
ScanFacts scan(ByteSource& source, ScanVisitor& visitor, const ScanStart& start = {});

// Reads `source` from its start as the game does, telling `visitor` only
// the whole records the game reads: a second pass needs no more.  The
// bytes before `plain_to` are taken as the first pass found them, plain
// (ScanFacts::plain_to).
void scan_game_records(ByteSource& source, ScanVisitor& visitor, std::uint64_t plain_to = 0);

}  // namespace vantrellis
