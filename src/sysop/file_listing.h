// The listing of a player file: one row per record the game reads, in a
// table padded to the widest name or as tab-separated text.  The widest
// name is known only after a first pass (assess); the rows come from a
// second pass over the same bytes, written out as they are met, so that
// no row waits anywhere.
#pragma once

#include "sysop/file_health.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// Where the listing's text goes, in pieces: its lines with their line ends,
// a piece maybe ending within a line.
using TextOut = std::function<void(std::string_view)>;

// The rows of the records `source` held when `health` was found: nodes
// only append, so a second reading up to the same size gives them again
// (a caller stored over a last 0x1A leaves one byte of itself there, no
// record).  For the table a heading first, each name padded to the widest
// shown; for `tsv` rows of number, name, sex, age and kind, tab-separated,
// and nothing else.  Throws Refusal as `source` does.
void list_records(ByteSource& source, const Assessment& health, bool tsv, const TextOut& out);

// The whole listing of `file`, as lines without their line ends: the rows,
// and for the table the lines after them (listing_end).
std::vector<std::string> list_rows(std::string_view file, bool tsv);

}  // namespace vantrellis
