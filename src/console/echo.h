// How a key is drawn on the caller's display.  CR, LF, BS and BEL go to the
// terminal as they are and act there (start of line, down a line, one column
// left, bell).  Every other control byte, and DEL, is drawn in caret form
// (ESC as "^["), so that a typed escape sequence shows up as text instead of
// moving the cursor or changing the display.  Bytes 0x20..0x7E and
// 0x80..0xFF are drawn as they are: a CP437 terminal shows its own glyph.
#pragma once

#include <cstddef>

namespace vantrellis {

// Fills `out` (room for 2) with the bytes that draw `key`; returns how many.
std::size_t render_echo(unsigned char key, char out[2]);

}  // namespace vantrellis
