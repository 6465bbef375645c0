/*
 * Finds a file whatever the letter case of its name. The exact name is tried first, and the
 * directory is read only when that is missing.
 */
#include "files/find_name.h"

#include "files/file_calls.h"
#include "files/path_parts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace vantrellis {

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    // The programs never set a locale, so this folds ASCII letters only.
    return a.size() == b.size() && (a.empty() || ::strncasecmp(a.data(), b.data(), a.size()) == 0);
}

bool find_name(const char* dir, const char* lower_name, char* out, std::size_t capacity)
{
    if (!join_path(dir, lower_name, out, capacity))
        return false;
    struct stat st;
    const FileCalls& calls = file_calls();
    // Any error but a missing file also keeps the exact path, so the directory is not searched.
    if (calls.stat(out, &st) == 0 || errno != ENOENT)
        return true;

    DIR* d = calls.opendir(dir);
    if (!d)
        return true;
    // An empty text means no match yet. Keeping the smallest makes the result independent of the
    // directory's order.
    char best[sizeof(dirent::d_name)] = {};
    while (const dirent* e = calls.readdir(d)) {
        if (same_ignoring_case(e->d_name, lower_name) &&
            (best[0] == '\0' || std::strcmp(e->d_name, best) < 0))
            std::memcpy(best, e->d_name, std::strlen(e->d_name) + 1);
    }
    calls.closedir(d);
    // Without a match, out still holds the path joined at the start.
    return best[0] == '\0' || join_path(dir, best, out, capacity);
}

}  // namespace vantrellis
