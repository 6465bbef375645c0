#include "sysop/player_file.h"

#include "files/path_parts.h"
#include "files/whole_file.h"
#include "records/file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool sync_directory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

LockedFile::~LockedFile() { unlock(); }

void LockedFile::unlock()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool LockedFile::open(const std::string& path, LockKind kind, std::string& error)
{
    unlock();
    const LockedOpen opened = open_locked(path.c_str(), O_RDONLY,
                                          kind == LockKind::shared ? LOCK_SH : LOCK_EX, FileCalls{});
    switch (opened.failure) {
    case LockedOpen::none:
        break;
    case LockedOpen::cannot_open:
        errno = opened.error;
        error = reason("cannot open");
        return false;
    case LockedOpen::not_regular:
        error = S_ISDIR(opened.st.st_mode) ? "is a directory, not a player file"
                                           : "is not a regular file";
        return false;
    case LockedOpen::busy:
        error = "stays locked by another program (a node?); try again";
        return false;
    case LockedOpen::keeps_moving:
        error = "keeps being replaced; try again";
        return false;
    }
    fd_ = opened.fd;
    // Where locks do not work the game goes on without them; a reader may
    // too, but nothing is replaced unlocked.
    if (opened.lock == Lock::unsupported && kind == LockKind::exclusive) {
        errno = opened.error;
        error = reason("cannot lock");
        unlock();
        return false;
    }
    mode_ = opened.st.st_mode;
    links_ = opened.st.st_nlink;
    uid_ = opened.st.st_uid;
    gid_ = opened.st.st_gid;
    bytes_.clear();
    if (const int e = read_all(fd_, bytes_, bytes_.max_size()); e != 0) {
        errno = e;
        error = reason("cannot read");
        unlock();
        return false;
    }
    return true;
}

std::string backup_path(const std::string& path) { return path + ".bak"; }

bool replace_file(const LockedFile& file, const std::string& path, const std::string& new_bytes,
                  bool replace_backup, std::string& error)
{
    const std::string dir = directory_part(path);
    const std::string backup = backup_path(path);
    struct stat st;
    if (!replace_backup && ::lstat(backup.c_str(), &st) == 0) {
        error = backup + " exists, an earlier backup: move it away, or give --force";
        return false;
    }

    // A node that reaches the file by another name would go on with the
    // old one.
    if (file.links_ > 1) {
        error = "has other names (hard links): nodes using them would keep the old file";
        return false;
    }

    std::string temp = path + ".new-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason(("cannot create a file in " + dir).c_str());
        return false;
    }
    const auto fail = [&](const std::string& why) {
        error = why;
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // The nodes must be able to go on writing the new file as they did the
    // old one.
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return fail(reason("cannot examine the new file"));
    if ((made.st_uid != file.uid_ || made.st_gid != file.gid_) &&
        ::fchown(fd, file.uid_, file.gid_) != 0)
        return fail("cannot give the new file the old one's owner and group (run as the "
                    "file's owner or as root)");
    if (::fchmod(fd, file.mode_ & 07777) != 0)
        return fail(reason("cannot give the new file the old one's mode"));
    if (const int e = write_all(fd, new_bytes); e != 0 || ::fsync(fd) != 0) {
        if (e != 0)
            errno = e;
        return fail(reason("cannot write the new file"));
    }
    if (::close(fd) != 0) {
        error = reason("cannot write the new file");
        ::unlink(temp.c_str());
        return false;
    }

    // The backup is the old file itself, under a second name.
    bool made_backup = false;
    if (replace_backup) {
        std::string link_temp = path + ".bak-XXXXXX";
        const int placeholder = ::mkostemp(link_temp.data(), O_CLOEXEC);
        if (placeholder >= 0) {
            ::close(placeholder);
            ::unlink(link_temp.c_str());
        }
        if (placeholder < 0 || ::link(path.c_str(), link_temp.c_str()) != 0 ||
            ::rename(link_temp.c_str(), backup.c_str()) != 0) {
            error = reason("cannot keep the backup");
            ::unlink(link_temp.c_str());
            ::unlink(temp.c_str());
            return false;
        }
    } else {
        if (::link(path.c_str(), backup.c_str()) != 0) {
            error = reason(("cannot keep the backup " + backup).c_str());
            ::unlink(temp.c_str());
            return false;
        }
        made_backup = true;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = reason("cannot put the new file in place");
        ::unlink(temp.c_str());
        if (made_backup)
            ::unlink(backup.c_str());
        return false;
    }
    // The new file is in place either way; a failed flush is only told.
    error = sync_directory(dir) ? "" : reason("the directory could not be flushed to disk");
    return true;
}

}  // namespace vantrellis
