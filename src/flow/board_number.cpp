/*
 * Turns the build's VANTRELLIS_BOARD_NUMBER into the text start_up() shows.
 */
#include "flow/game.h"

#ifndef VANTRELLIS_BOARD_NUMBER
#error "VANTRELLIS_BOARD_NUMBER is set by the build"
#endif

namespace vantrellis {

const char board_number[] = VANTRELLIS_BOARD_NUMBER;

}  // namespace vantrellis
