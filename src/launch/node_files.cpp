#include "launch/node_files.h"

#include "files/whole_file.h"
#include "files/refusal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
bool is_directory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<DropEntry> list_files(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        throw Refusal{"cannot read the directory", dir, errno};
    std::vector<DropEntry> files;
    while (const dirent* e = ::readdir(d)) {
        // Only names a drop file can have are looked at closer.
        const std::optional<DropKind> kind = drop_kind(e->d_name);
        if (!kind)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({e->d_name, *kind,
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                             st.st_mtim.tv_nsec});
    }
    ::closedir(d);
    return files;
}

std::string read_small_file(const std::string& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Refusal{"cannot open", path, errno};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Refusal{"not a regular file", path};
    }
    std::string bytes;
    const int error = read_all(fd, bytes, limit);
    ::close(fd);
    if (error == EFBIG)
        throw Refusal{"too long for a drop file", path};
    if (error != 0)
        throw Refusal{"cannot read", path, error};
    return bytes;
}

std::string resolved(const std::string& path)
{
    char* full = ::realpath(path.c_str(), nullptr);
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
