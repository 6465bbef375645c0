// The two number conversions of the door file, on one line's bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrellis {

// Leading white space (9..13, 32), at most one sign directly before the
// digits, then digits; no digits gives 0.  Reduced modulo 65536 into the
// signed 16-bit range, as the board's 16-bit programs did.
std::int16_t parse_int16(std::string_view line);

// Leading white space, then a decimal number (sign, digits with at most
// one point, an exponent only when digits follow the e); rounded to single
// precision, then widened.  No number gives 0.0; out of range gives an
// infinity of its sign.
double parse_single(std::string_view line);

}  // namespace vantrellis
