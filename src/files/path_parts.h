// A path's directory and last name, split at its last slash.
#pragma once

#include <string>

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

}  // namespace vantrellis
