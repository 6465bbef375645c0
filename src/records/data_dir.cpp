/*
 * Picks the default data directory by looking for "corvane" beside the running program, and notes
 * when the packaged one has to serve instead.
 */
#include "records/data_dir.h"

#include "files/find_name.h"
#include "files/own_place.h"
#include "files/path_parts.h"

namespace vantrellis {

const std::string& DefaultDataDir::path() const
{
    // Static, because path() returns a reference that must outlive the call.
    static const std::string debian = debian_data_dir;
    return fell_back ? debian : beside;
}

DefaultDataDir default_data_dir()
{
    // Matched ignoring letter case, as the game matches its own names.
    const std::string here = own_directory();
    char found[path_capacity];
    std::string beside = find_name(here.c_str(), "corvane", found, sizeof found)
                             ? std::string(found)
                             : join_path(here, "corvane");
    // Tested before `beside` is moved from; a "corvane" that is no directory also means falling
    // back.
    const bool there = is_directory(beside);
    return {std::move(beside), !there};
}

}  // namespace vantrellis
