/*
 * Answers questions about paths by asking the file system; own_directory() builds on resolved().
 */
#include "files/own_place.h"

#include "files/file_calls.h"
#include "files/path_parts.h"
#include "files/refusal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace vantrellis {

bool is_directory(const std::string& path)
{
    struct stat st;
    // A path that cannot be examined gives false, not an error; stat follows links, so a link to a
    // directory counts.
    return file_calls().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string resolved(const std::string& path)
{
    // Given a null buffer, realpath allocates the result, so it has to be freed here.
    char* full = file_calls().realpath(path.c_str(), nullptr);
    if (!full)
        throw Refusal{"cannot resolve", path, errno};
    std::string out(full);
    std::free(full);
    return out;
}

std::string own_directory()
{
    // Where the program really is, links resolved: the game sits beside it.
    return directory_part(resolved("/proc/self/exe"));
}

}  // namespace vantrellis
