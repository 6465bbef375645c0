// New bytes for a player file, built from the old ones: forgetting callers
// by name, and repairing what the game cannot read as whole records.  The
// file itself is replaced elsewhere; nothing here touches a file.
#pragma once

#include "sysop/file_health.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

struct Removal {
    std::string bytes;                 // the new file
    std::vector<std::size_t> removed;  // records taken out, 0-based
};

// For a file that reads whole: the same bytes without every record whose
// name is exactly `name`, as the search compares names; all else stays byte
// for byte, a last 0x1A included.
Removal remove_named(std::string_view file, const GameView& game, const std::string& name);

// Fields of a record that held a byte the file cannot hold (0x0D, 0x1A)
// and were set to zero by the game's storing rule (storable_form).
enum Field : unsigned {
    field_name_rest = 1,  // the bytes after the name's NUL
    field_sex = 2,
    field_phone = 4,
    field_answ = 8,
    field_ans1 = 16,
    field_ans2 = 32,
    field_ans3 = 64,
    field_age = 128,
};

struct ClearedFields {
    std::size_t record;  // as written, 0-based
    std::string name;
    unsigned fields;
};

struct DroppedRecord {
    std::size_t record;  // as written, 0-based
    std::string name;    // the name field up to its NUL (all of it without one)
};

struct Repair {
    bool needed = false;  // false: the game reads the file whole already
    std::string bytes;    // the new file: whole records only, no end mark
    std::size_t kept = 0;
    std::size_t torn = 0;     // bytes of an incomplete last record, dropped
    std::size_t torn_at = 0;  // where it began in the file
    std::size_t marks = 0;    // 0x1A end marks dropped
    std::vector<DroppedRecord> nameless;  // names without a NUL, dropped
    std::vector<DroppedRecord> bad_names; // names holding 0x0D or 0x1A, dropped
    std::vector<ClearedFields> cleared;
    // Kept records whose names the game cannot find now and will find
    // afterwards: out of place after a lone 0x0D, or behind a 0x1A.
    std::vector<std::string> found_again;
};

// Every whole record as written, each made storable, the nameless dropped.
Repair plan_repair(const FileHealth& health);

}  // namespace vantrellis
