// What the game makes of a player file's bytes, for tests that compare it.
#pragma once

#include "sysop/file_health.h"
#include "sysop/file_views.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrellis::testing {

// The names of the whole records the game reads, in order.
inline std::vector<std::string> names_read(const std::string& file)
{
    const GameView g = read_as_the_game(file);
    std::vector<std::string> names;
    for (std::size_t r = 0; r < g.records; ++r)
        names.push_back(record_name(g.record(r)));
    return names;
}

}  // namespace vantrellis::testing
