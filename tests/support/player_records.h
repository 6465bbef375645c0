// What the game makes of a player file's bytes, for tests that compare it.
#pragma once

#include "sysop/file_scan.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrellis::testing {

// The names of the whole records the game reads, in order.
inline std::vector<std::string> names_read(const std::string& file)
{
    struct Names final : ScanVisitor {
        std::vector<std::string> names;
        void game_record(std::size_t, const unsigned char* record) override
        {
            names.emplace_back(record_name(record));
        }
    } read;
    MemorySource source(file);
    scan(source, read);
    return read.names;
}

}  // namespace vantrellis::testing
