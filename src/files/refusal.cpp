/*
 * Joins the parts of a refusal that are set into the message run_program() tells.
 */
#include "files/refusal.h"

#include "files/escape.h"

#include <cstring>

namespace vantrellis {

std::string Refusal::message() const
{
    std::string out = what;
    const auto add = [&out](const std::string& part) {
        // With an empty `what`, the first part added gets no separator before it.
        if (!out.empty())
            out += ": ";
        out += part;
    };
    if (!path.empty())
        add(escape_bytes(path));
    if (error != 0)
        add(std::strerror(error));
    return out;
}

}  // namespace vantrellis
