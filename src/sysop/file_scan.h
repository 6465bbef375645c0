// One pass over a player file's bytes, in blocks, never holding the file:
// what the game reads (the game's own reader over the tool's blocks), and
// the records as their writers wrote them (the writing rule undone), which
// is what a repair can give back.
#pragma once

#include "records/byte_source.h"
#include "records/person.h"
#include "records/store_rule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrellis {

// A whole record as written, as the scan meets it.
struct WrittenRecord {
    std::size_t index;          // 0-based, as written
    std::uint64_t at;           // where it begins in the file
    const unsigned char* bytes; // person_size of them
    std::string_view raw;       // its bytes in the file
};

class ScanVisitor {
public:
    virtual ~ScanVisitor() = default;
    // Each whole record the game reads, 0-based.
    virtual void game_record(std::size_t /*index*/, const unsigned char* /*record*/) {}
    virtual void written_record(const WrittenRecord& /*record*/) {}
    // File bytes that are in no whole record as written: an end mark where
    // a record would begin, the torn rest at the end.
    virtual void other_bytes(std::string_view /*raw*/) {}
};

// Where a scan begins: the file's start, or where the last whole record of
// an earlier scan ended (the records before it counted).
struct ScanStart {
    std::uint64_t at = 0;
    std::size_t game_records = 0;
    std::size_t written_records = 0;
};

struct FileFacts {
    std::uint64_t size = 0;  // bytes scanned, up to the end

    // As the game reads it.
    std::size_t records = 0;     // whole records
    std::string tail;            // the incomplete record after them (as read)
    bool marked = false;         // a 0x1A ended the reads ...
    std::uint64_t mark_at = 0;   // ... at this offset in the file
    std::uint64_t after_mark = 0;  // bytes in the file after that 0x1A
    FileEnd end = FileEnd::hidden;  // where the game stores the next new caller
    std::size_t lone_crs = 0;       // 0x0D bytes read and not followed by 0x0A
    std::uint64_t first_lone_cr = 0;
    // The record as written that holds the first (`written` when it is the
    // torn rest).
    std::size_t shifted_from = 0;
    std::string shifted_name;  // its name

    // As written.
    std::size_t written = 0;       // whole records
    std::size_t torn = 0;          // bytes of the last, incomplete record
    std::uint64_t torn_at = 0;     // where it began in the file
    std::size_t marks = 0;         // 0x1A bytes where a record would begin
    std::size_t named = 0;         // whole records with a NUL in their name field
    std::size_t behind_mark = 0;   // whole records beginning after the game's 0x1A
    std::string head;              // the first record's first bytes, up to a name's 81
    std::uint64_t whole_end = 0;   // where the last whole record ends

    // Every byte of the file is read as whole records: no torn tail, no
    // bytes after a 0x1A, nothing shifted by a dropped 0x0D.  A last
    // byte 0x1A after whole records (a DOS copy's end mark) is allowed.
    bool whole() const { return tail.empty() && after_mark == 0 && lone_crs == 0; }
};

// Reads `source` from `start` to its end, telling `visitor` each record.
FileFacts scan(ByteSource& source, ScanVisitor& visitor, const ScanStart& start = {});

// A file is taken for a player file when it is empty, or when its first
// record (as written) begins with a name, up to 80 bytes none of which is
// a control byte (0x01 to 0x1F, 0x7F), ended by a NUL or by the end of a
// shorter file, and at least half of its whole records have a NUL in their
// name field.  Text files, archives and programs fail at the first record.
bool looks_like_player_file(const FileFacts& facts);

}  // namespace vantrellis
