/*
 * Turns one key into the one or two bytes that draw it.
 */
#include "console/echo.h"

namespace vantrellis {

std::size_t render_echo(unsigned char key, char out[2])
{
    const bool acts_on_terminal = key == 7 || key == 8 || key == 10 || key == 13;
    if ((key < 0x20 && !acts_on_terminal) || key == 0x7F) {
        out[0] = '^';
        // Flipping bit 6 gives the caret's partner: 27 becomes 91, '[', and 127 becomes 63, '?'.
        out[1] = static_cast<char>(key ^ 0x40);
        return 2;
    }
    out[0] = static_cast<char>(key);
    return 1;
}

}  // namespace vantrellis
