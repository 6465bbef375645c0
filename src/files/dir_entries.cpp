/*
 * Walks a directory's entries through a duplicate descriptor, which closedir closes together with
 * the stream.
 */
#include "files/dir_entries.h"

#include "files/file_calls.h"
#include "files/refusal.h"

#include <cerrno>
#include <fcntl.h>

namespace vantrellis {

DirEntries::DirEntries(int dir_fd, const std::string& shown) : shown_(shown)
{
    const FileCalls& calls = file_calls();
    const int own = calls.fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    dir_ = own < 0 ? nullptr : calls.fdopendir(own);
    if (!dir_) {
        // Saved before close, which may change errno; a failed fdopendir leaves own open.
        const int error = errno;
        if (own >= 0)
            calls.close(own);
        throw Refusal{"cannot read the directory", shown, error};
    }
}

DirEntries::~DirEntries() { file_calls().closedir(dir_); }

const dirent* DirEntries::next()
{
    // readdir returns null at the end too; only errno tells a failure apart.
    errno = 0;
    const dirent* e = file_calls().readdir(dir_);
    if (!e && errno != 0)
        throw Refusal{"cannot read the directory", shown_, errno};
    return e;
}

}  // namespace vantrellis
