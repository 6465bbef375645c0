// A path's directory and last name, split at its last slash, and the one
// way a name is put after a directory.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vantrellis {

// The part of `path` before its last slash: "." for a bare name, "/" for a
// name in the root.
inline std::string directory_part(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string name_part(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` inside `dir`: "." (the current directory) adds no prefix, and a
// directory that already ends in a slash gets no second one.  The game's
// own lookups write into fixed arrays, hence the form with a capacity:
// false when the path and its zero byte do not fit.
inline bool join_path(std::string_view dir, std::string_view name, char* out, std::size_t capacity)
{
    const bool here = dir == ".";
    const std::size_t dl = here ? 0 : dir.size();
    const bool slash = dl > 0 && dir.back() != '/';
    if (dl + (slash ? 1 : 0) + name.size() + 1 > capacity)
        return false;
    char* at = out;
    if (dl > 0)
        std::memcpy(at, dir.data(), dl);
    at += dl;
    if (slash)
        *at++ = '/';
    if (!name.empty())
        std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    return true;
}

inline std::string join_path(std::string_view dir, std::string_view name)
{
    std::string out(dir.size() + 1 + name.size() + 1, '\0');
    join_path(dir, name, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace vantrellis
