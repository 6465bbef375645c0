// Storing a new caller in the player file: one whole record, or nothing
// (store/record_write.h).
#pragma once

#include "files/failure.h"
#include "records/person.h"
#include "records/store_rule.h"

namespace vantrellis {

// Stores the new caller `p` in its storable form in the player file at
// `path` (never creating it), under the exclusive lock, waited for at most
// lock_wait.  The file the lock is had on must still be the one at `path`
// (a sysop's tool may have put a new one in place), and it is judged as it
// stands once locked: what lies after the last whole record `seen` read
// (what other nodes appended since, or completed of a record they were
// writing) is read under the lock, all of it when another file is in
// place, and nothing goes in when the caller is there by now.  The record
// then goes after whole records, after zero bytes that complete an
// incomplete last record, or in place of a final 0x1A; the last two only
// under a lock that works.  True when the record went in; else, when
// `not_stored` is given, why not, for the board's log (nothing when the
// caller is in the file by now).
bool append_new_caller(const char* path, const SearchResult& seen, const person& p,
                       Failure* not_stored = nullptr);

// Why the start-up's view of the file (`seen`, and why its last open
// failed) rules out storing a caller who was not found.
Failure why_not_storable(const SearchResult& seen, const Failure& open_failure);

}  // namespace vantrellis
