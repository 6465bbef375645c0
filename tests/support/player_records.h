// What the game makes of a player file's bytes, for tests that compare it:
// read with the game's own reader, so that the sysop tool's repairs are
// judged by what the game reads, not by the tool's own scan.
#pragma once

#include "store/data_file.h"
#include "support/temp_dir.h"

#include <cstring>
#include <string>
#include <vector>

namespace vantrellis::testing {

// The names of the whole records the game reads from the file at `path`,
// in order.
inline std::vector<std::string> names_read_from(const std::string& path)
{
    std::vector<std::string> names;
    DataFile df;
    if (!df.opendatafile(path.c_str(), "r"))
        return names;
    person p{};
    while (df.readperson(p) == 1)
        names.emplace_back(p.name, ::strnlen(p.name, sizeof p.name));
    return names;
}

// The same for a player file of these bytes.
inline std::vector<std::string> names_read(const std::string& file)
{
    const TempDir dir;
    write_file(dir / "corvane.dat", file);
    return names_read_from(dir / "corvane.dat");
}

}  // namespace vantrellis::testing
