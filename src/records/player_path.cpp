/*
 * Looks up the directory, unless one is given, and then the file inside it; if either step fails,
 * the path is left empty.
 */
#include "records/player_path.h"

#include "files/find_name.h"

namespace vantrellis {

bool find_player_file(const char* data_dir, char* out, std::size_t capacity)
{
    char dir[path_capacity];
    const bool found = (data_dir != nullptr || find_name(".", "corvane", dir, sizeof dir)) &&
                       find_name(data_dir != nullptr ? data_dir : dir, "corvane.dat", out, capacity);
    if (!found)
        out[0] = '\0';
    return found;
}

}  // namespace vantrellis
