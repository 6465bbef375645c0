/*
 * Builds a failure's one-line text; a null why counts as empty words.
 */
#include "files/failure.h"

#include <cstring>

namespace vantrellis {

std::string Failure::said() const
{
    std::string out = why ? why : "";
    if (error != 0)
        out += std::string(": ") + std::strerror(error);
    return out;
}

}  // namespace vantrellis
