// Storing a new caller in the player file: one whole record, or nothing
// (records/record_write.h).
#pragma once

#include "records/file_calls.h"
#include "records/person.h"
#include "records/store_rule.h"

namespace vantrellis {

// Stores the new caller `p` in its storable form in the player file at
// `path` (never creating it), under the exclusive lock, waited for at most
// lock_wait.  The file the lock is had on must still be the one at `path`
// (a sysop's tool may have put a new one in place), and it is judged as it
// stands then: when it is no longer what `seen` describes, it is read again
// under the lock (only what was added, when other nodes appended after
// whole records), and nothing goes in when the caller is there by now.
// The record then goes after whole records, after zero bytes that complete
// an incomplete last record, or in place of a final 0x1A; the last two only
// under a lock that works.  True when the record went in.
bool append_new_caller(const char* path, const FileSeen& seen, const person& p,
                       const FileCalls& calls = FileCalls{});

}  // namespace vantrellis
