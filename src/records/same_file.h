// Which file a name or a descriptor stands for.  A sysop's tool puts a new
// player file in place by a rename, so a node or a tool that opened the
// file asks, before it trusts what it read, whether the file at the path is
// still the one it holds.
#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace vantrellis {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

inline FileId file_id(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

inline bool same_file(const struct stat& a, const struct stat& b)
{
    return file_id(a) == file_id(b);
}

}  // namespace vantrellis
