/*
 * Opens the launcher's directories, lists the drop files in them and reads the chosen one. A
 * listing sorts candidates by name, type and owner without opening them. The later read repeats
 * the type and owner checks on its own descriptor, because the name may point elsewhere by then.
 * Failures end in a Refusal, except that an entry which cannot be examined is skipped.
 */
#include "launch/node_files.h"

#include "files/dir_entries.h"
#include "files/file_calls.h"
#include "files/refusal.h"
#include "files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantrellis {

OpenFd open_directory(const std::string& path, DirUse use)
{
    const int access = use == DirUse::list ? O_RDONLY : O_PATH;
    OpenFd dir(file_calls().open(path.c_str(), access | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir)
        throw Refusal{"cannot read the directory", path, errno};
    return dir;
}

bool may_read_found(const struct stat& st)
{
    // Relies on the caller's stat not following links: a followed link would show its target's
    // type and owner.
    return S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0);
}

DropListing list_drop_files(int dir_fd, const std::string& shown)
{
    DirEntries entries(dir_fd, shown);
    DropListing listing;
    while (const dirent* e = entries.next()) {
        // Only names a drop file can have are looked at closer.
        const std::optional<DropKind> kind = drop_kind(e->d_name);
        if (!kind)
            continue;
        struct stat st;
        if (file_calls().fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The time becomes whole nanoseconds: 2 s and 5 ns give 2000000005. Directories, FIFOs and
        // other special files fall through both branches and go unmentioned.
        if (may_read_found(st))
            listing.files.push_back({e->d_name, *kind,
                                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                                         st.st_mtim.tv_nsec});
        else if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode))
            listing.passed_over.emplace_back(e->d_name);
    }
    // In byte order, so a refusal naming them reads the same every time.
    std::sort(listing.passed_over.begin(), listing.passed_over.end());
    return listing;
}

std::string read_small_file(int dir_fd, const std::string& name, const std::string& shown,
                            std::size_t limit, bool found)
{
    // O_NONBLOCK keeps a FIFO from stalling the open before the type check can refuse it. A file
    // the board named itself may be a link, so O_NOFOLLOW applies to found ones.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (found ? O_NOFOLLOW : 0);
    const OpenFd fd(file_calls().openat(dir_fd, name.c_str(), flags, 0));
    if (!fd)
        throw Refusal{"cannot open", shown, errno};
    struct stat st;
    if (file_calls().fstat(fd.get(), &st) != 0)
        throw Refusal{"cannot examine", shown, errno};
    if (!S_ISREG(st.st_mode))
        throw Refusal{"not a regular file", shown};
    if (found && !may_read_found(st))
        throw Refusal{"another user's file, not read", shown};
    std::string bytes;
    read_all(fd.get(), bytes, limit, shown);
    // An overlong file is refused, not cut to `limit` and parsed as if whole.
    if (bytes.size() > limit)
        throw Refusal{"too long for a drop file", shown};
    return bytes;
}

}  // namespace vantrellis
