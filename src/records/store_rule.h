// Whether a new caller's record goes into the player file: the one rule,
// from what the start-up saw of the file and the record the sign-up left.
#pragma once

#include "records/person.h"
#include "records/same_file.h"

#include <cstddef>
#include <cstdint>

namespace vantrellis {

// How the reads of the player file ended, and so where a new record can go
// for later searches to find it.
enum class EndAsRead {
    whole,     // whole records up to the real end: it goes after them
    torn,      // an incomplete record at the real end: zero bytes complete
               // that record first
    end_mark,  // whole records, then one 0x1A as the very last byte (as DOS
               // tools leave it): it goes in the mark's place
    hidden,    // a record added would not be found: bytes after a 0x1A, a
               // read error, no file read at all
};

// What the start-up learned of the player file.
struct SearchResult {
    bool found = false;          // the caller has a record already
    EndAsRead end = EndAsRead::hidden;
    std::size_t torn_bytes = 0;  // of the incomplete record, as read
    std::uint64_t size = 0;      // the file's length as the search saw it
    FileId file;                 // which file it was
    bool lock_busy = false;      // a lock was not had in time
    // Where the last whole record the search read ends in the file: what
    // lies after it is judged again under the lock (a search takes no
    // lock, so it may have met a record another node was still writing).
    std::uint64_t whole_end = 0;
};

// True when the caller the sign-up left in `p` is to be stored: not found,
// the file's end takes a record where later searches find it, the lock was
// had, and the name is one to find (not empty; no 0x0D or 0x1A, which the
// file cannot hold).
bool new_caller_is_stored(const SearchResult& seen, const person& p);

// The name the sign-up left in `p` is one to find: not empty, ended within
// its field, and without 0x0D or 0x1A (which the file cannot hold).
bool storable_name(const person& p);

// The bytes hold a 0x0D or a 0x1A, which the file's byte rules would not
// carry through unchanged.
bool holds_unstorable(const void* bytes, std::size_t count);

// The record can be stored and read back unchanged: it holds no 0x0D and
// no 0x1A.
bool storable(const person& p);

// `p` as it is stored: every field other than the name that holds a byte
// the file cannot hold (0x0D, 0x1A) is set to zero bytes: an age of 13 or
// 26 is stored as unknown.  Nothing reads those fields back.
person storable_form(const person& p);

}  // namespace vantrellis
