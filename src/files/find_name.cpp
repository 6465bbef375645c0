#include "files/find_name.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vantrellis {
namespace {

bool join(const char* dir, const char* name, char* out, std::size_t capacity)
{
    const bool here = std::strcmp(dir, ".") == 0;
    const std::size_t dl = here ? 0 : std::strlen(dir);
    const std::size_t nl = std::strlen(name);
    if (dl + (here ? 0 : 1) + nl + 1 > capacity)
        return false;
    char* at = out;
    if (!here) {
        std::memcpy(at, dir, dl);
        at += dl;
        *at++ = '/';
    }
    std::memcpy(at, name, nl + 1);
    return true;
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool find_name(const char* dir, const char* lower_name, char* out, std::size_t capacity)
{
    if (!join(dir, lower_name, out, capacity))
        return false;
    struct stat st;
    if (::stat(out, &st) == 0 || errno != ENOENT)
        return true;

    DIR* d = ::opendir(dir);
    if (!d)
        return true;
    char best[sizeof(dirent::d_name)] = {};
    while (const dirent* e = ::readdir(d)) {
        if (same_ignoring_case(e->d_name, lower_name) &&
            (best[0] == '\0' || std::strcmp(e->d_name, best) < 0))
            std::memcpy(best, e->d_name, std::strlen(e->d_name) + 1);
    }
    ::closedir(d);
    return best[0] == '\0' || join(dir, best, out, capacity);
}

}  // namespace vantrellis
