// The board's door file ("chain.txt"): one value a line, lines 0 to 20.
#pragma once

#include "door/caller_values.h"

#include <cstddef>

namespace vantrellis {

// Only the first door_read_limit bytes of the file are ever read.
inline constexpr std::size_t door_read_limit = 1024;

// Sets every caller value from the bytes of a door file (bytes past the
// read limit are ignored).  Lines end in CR LF, or in CR alone (the byte
// after each CR is skipped, whatever it is); when an LF without a CR before
// it is among the bytes read, lines end in LF instead (an optional CR
// before it belongs to the line end).  Never fails: a missing line gives
// an empty text, 0 or the zero character; an over-long text is cut to its
// capacity.
void parse_door_info(const unsigned char* bytes, std::size_t count, CallerValues& out);

// Opens and reads `fn`: false when it cannot be opened as a file (nothing
// is changed then), true otherwise, whatever the content.
bool read_in_data(const char* fn, CallerValues& out);

}  // namespace vantrellis
