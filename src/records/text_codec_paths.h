// The ways decode_text_into has of doing its work, for the tests to run
// each one this machine can: decode_text_into itself takes the fastest.
#pragma once

#include "records/text_codec.h"

#include <cstddef>
#include <span>

namespace vantrellis {

struct DecodePath {
    const char* name;
    Decoded (*decode)(const unsigned char* in, std::size_t count, unsigned char* out);
    Skipped (*skip)(const unsigned char* in, std::size_t count, std::size_t want);
};

// Those this processor runs, the portable one first.
std::span<const DecodePath> decode_paths();

}  // namespace vantrellis
