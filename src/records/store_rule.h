// Whether a new caller's record goes into the player file: the one rule,
// from what the start-up saw of the file and the record the sign-up left.
#pragma once

#include "records/person.h"

namespace vantrellis {

// What the start-up learned of the player file.
struct FileSeen {
    bool found = false;          // the caller has a record already
    bool ended_cleanly = false;  // created by this run, or read to the end of a
                                 // whole record at the real end of the file
};

// True when `p` is to be appended: the caller was not found, a record
// appended now will be found by later searches, and `p` has a name to find
// and reads back as written.
bool new_caller_is_stored(const FileSeen& seen, const person& p);

}  // namespace vantrellis
