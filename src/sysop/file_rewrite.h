// New bytes for a player file, built from the old ones as they are read:
// forgetting callers by name, and repairing what the game cannot read as
// whole records.  The bytes go to a sink; nothing here touches a file.
#pragma once

#include "sysop/file_health.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// Where new bytes go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void put(std::string_view bytes) = 0;
};

class StringSink final : public Sink {
public:
    void put(std::string_view bytes) override { bytes_.append(bytes); }
    std::string bytes_;
};

struct Removal {
    ScanFacts facts;     // of the file read
    Listed<std::size_t> removed;  // records taken out, 0-based
};

// The same bytes without every record whose name is exactly `name`, as
// the search compares names; all else byte for byte, a last 0x1A
// included.  Only for a file that reads whole (facts.whole()).  Bytes in no
// whole record go out only with `with_rest`: a first reading stops at its
// last whole record, and the reading under the exclusive lock takes it up
// from there.
Removal remove_named(ByteSource& source, const std::string& name, Sink& out,
                     const ScanStart& start = {}, bool with_rest = true);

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
    ScanFacts facts;          // of the file read
    std::size_t kept = 0;
    Listed<DroppedRecord> nameless;   // names without a NUL, dropped
    Listed<DroppedRecord> bad_names;  // names holding 0x0D or 0x1A, dropped
    Listed<ClearedFields> cleared;
    // Kept records whose names the game cannot find now and will find
    // afterwards: out of place after a lone 0x0D, or behind a 0x1A.
    Listed<std::string> found_again;
};

// A repair is needed: the game does not read the file whole already.
bool repair_needed(const Assessment& health);

// Every whole record as written, each made storable, the nameless dropped,
// no end mark.  `health` is the file's as assessed, for the names the game
// finds now.
Repair repair(ByteSource& source, const Assessment& health, Sink& out, const ScanStart& start = {});

}  // namespace vantrellis
