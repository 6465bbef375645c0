#include "sysop/player_file.h"

#include "files/new_file.h"
#include "files/path_parts.h"
#include "files/refusal.h"
#include "files/whole_file.h"
#include "records/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// An open directory, closed at the end of the scope.
class Directory {
public:
    explicit Directory(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw Refusal{"cannot open the directory", path, errno};
    }
    ~Directory() { ::close(fd_); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `name` in `dir` is a second name of `file`.
bool names(int dir, const std::string& name, const struct stat& file)
{
    struct stat st;
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, file);
}

}  // namespace

LockedFile::~LockedFile() { unlock(); }

void LockedFile::unlock()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void LockedFile::open(const std::string& path, LockKind kind)
{
    unlock();
    const LockedOpen opened = open_locked(path.c_str(), O_RDONLY,
                                          kind == LockKind::shared ? LOCK_SH : LOCK_EX, FileCalls{});
    switch (opened.failure) {
    case LockedOpen::none:
        break;
    case LockedOpen::cannot_open:
        throw Refusal{"cannot open", path, opened.error};
    case LockedOpen::not_regular:
        throw Refusal{S_ISDIR(opened.st.st_mode) ? "a directory, not a player file"
                                                 : "not a regular file",
                      path};
    case LockedOpen::busy:
        throw Refusal{"locked by another program (a node?) for as long as a node waits; try again",
                      path};
    case LockedOpen::keeps_moving:
        throw Refusal{"keeps being replaced; try again", path};
    }
    fd_ = opened.fd;
    // Where locks do not work the game goes on without them; a reader may
    // too, but nothing is replaced unlocked.
    if (opened.lock == Lock::unsupported && kind == LockKind::exclusive) {
        unlock();
        throw Refusal{"cannot lock", path, opened.error};
    }
    st_ = opened.st;
    bytes_.clear();
    if (const int e = read_all(fd_, bytes_, bytes_.max_size()); e != 0) {
        unlock();
        throw Refusal{"cannot read", path, e};
    }
}

std::string backup_path(const std::string& path) { return path + ".bak"; }
std::string new_file_path(const std::string& path) { return path + ".new"; }
std::string new_backup_path(const std::string& path) { return path + ".bak.new"; }

bool earlier_backup(const std::string& path, const struct stat& file)
{
    struct stat st;
    return ::lstat(backup_path(path).c_str(), &st) == 0 && !same_file(st, file);
}

Replaced replace_file(const LockedFile& file, const std::string& path,
                      const std::string& new_bytes, bool replace_backup)
{
    const std::string name = name_part(path);
    const std::string backup = name_part(backup_path(path));
    const std::string new_backup = name_part(new_backup_path(path));
    const Directory dir(directory_part(path));
    const struct stat& old = file.st();

    // A stopped run's backup in the making is the file itself under our
    // own name, and its new file holds nothing the game reads.
    nlink_t own_names = 1;
    if (names(dir.fd(), new_backup, old) && ::unlinkat(dir.fd(), new_backup.c_str(), 0) == 0)
        ++own_names;  // counted in the link count read before
    ::unlinkat(dir.fd(), name_part(new_file_path(path)).c_str(), 0);

    const bool backup_is_the_file = names(dir.fd(), backup, old);
    if (backup_is_the_file)
        ++own_names;
    if (!replace_backup && earlier_backup(path, old))
        throw Refusal{"an earlier backup is there (move it away, or give --force); nothing changed",
                      backup_path(path)};
    // A node that reaches the file by another name would go on with the
    // old one.  The backup a stopped run made is no such name.
    if (old.st_nlink > own_names)
        throw Refusal{"has other names (hard links), by which nodes would keep the old file; "
                      "nothing changed",
                      path};

    NewFile made({dir.fd(), name, new_file_path(path), name_part(new_file_path(path))}, 0600);
    // The nodes must be able to go on writing the new file as they did the
    // old one.
    struct stat st;
    if (::fstat(made.fd(), &st) != 0)
        throw Refusal{"cannot examine the new file", new_file_path(path), errno};
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
        ::fchown(made.fd(), old.st_uid, old.st_gid) != 0)
        throw Refusal{"cannot give the new file the old one's owner and group (run as the "
                      "file's owner or as root); nothing changed",
                      path};
    if (::fchmod(made.fd(), old.st_mode & 07777) != 0)
        throw Refusal{"cannot give the new file the old one's mode; nothing changed", path, errno};
    made.write(new_bytes);
    if (::fsync(made.fd()) != 0)
        throw Refusal{"cannot write", new_file_path(path), errno};

    // The backup is the old file itself, under a second name.
    if (!backup_is_the_file) {
        const std::string& first = replace_backup ? new_backup : backup;
        if (::linkat(dir.fd(), name.c_str(), dir.fd(), first.c_str(), 0) != 0)
            throw Refusal{"cannot keep the backup; nothing changed", backup_path(path), errno};
        if (replace_backup && ::renameat(dir.fd(), new_backup.c_str(), dir.fd(), backup.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(dir.fd(), new_backup.c_str(), 0);
            throw Refusal{"cannot keep the backup; nothing changed", backup_path(path), error};
        }
    }
    try {
        made.commit(Durable::no);
    } catch (const Refusal&) {
        if (!backup_is_the_file && !replace_backup)
            ::unlinkat(dir.fd(), backup.c_str(), 0);
        throw;
    }
    Replaced r;
    if (::fsync(dir.fd()) != 0)
        r.directory_flush_error = errno;
    return r;
}

}  // namespace vantrellis
