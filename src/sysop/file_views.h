// Two readings of a player file's bytes, for the sysop's tool: what the
// game reads (the byte rules as the game applies them), and the records as
// their writers wrote them (the writing rule undone), which is what a
// repair can give back.
#pragma once

#include "records/person.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

struct GameView {
    std::string decoded;        // every byte the reads deliver
    std::size_t records = 0;    // whole records at the front of `decoded`
    std::size_t tail = 0;       // bytes of an incomplete record after them
    bool marked = false;        // a 0x1A ended the reads ...
    std::size_t mark_at = 0;    // ... at this offset in the file
    std::size_t hidden = 0;     // bytes in the file after that 0x1A
    std::size_t lone_crs = 0;   // 0x0D bytes read and not followed by 0x0A
    std::size_t first_lone_cr = 0;  // offset in the file of the first

    const unsigned char* record(std::size_t i) const
    {
        return reinterpret_cast<const unsigned char*>(decoded.data()) + i * person_size;
    }
    // Every byte of the file is read as whole records: no torn tail, no
    // bytes hidden after a 0x1A, nothing shifted by a dropped 0x0D.  A last
    // byte 0x1A after whole records (a DOS copy's end mark) is allowed.
    bool whole() const { return tail == 0 && hidden == 0 && lone_crs == 0; }
};

GameView read_as_the_game(std::string_view file);

// The records as written: a 0x0D 0x0A pair is a 0x0A of the record and
// every other byte is the record's own, a lone 0x0D too (a record written
// holding one).  A 0x1A where a record would begin is an end mark that DOS
// tools add and is dropped; inside a record it is one of its bytes.
struct WrittenView {
    std::string bytes;                   // whole records, then any torn rest
    std::vector<std::size_t> starts;     // where each whole record began in the file
    std::size_t torn = 0;                // bytes of the last, incomplete record
    std::size_t torn_at = 0;             // where it began in the file
    std::size_t marks = 0;               // 0x1A bytes taken as end marks

    std::size_t records() const { return starts.size(); }
    const unsigned char* record(std::size_t i) const
    {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + i * person_size;
    }
};

WrittenView read_as_written(std::string_view file);

// Where each whole record of a file that reads whole (GameView::whole)
// begins and ends in the file, so that a rewrite can copy records byte for
// byte; the last entry is where the records end.
std::vector<std::size_t> record_spans(std::string_view file, const GameView& view);

}  // namespace vantrellis
