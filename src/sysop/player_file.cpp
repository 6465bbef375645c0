#include "sysop/player_file.h"

#include "files/path_parts.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "records/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrellis {
namespace {

constexpr std::size_t write_buffer = std::size_t{256} * 1024;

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

// The directory of `path`, open and locked against other tools (they
// would share the names of their files there; nodes never take this lock),
// with a stopped run's new file cleared: it holds nothing the game reads.
int open_and_lock(const std::string& path)
{
    const int dir = ::open(directory_part(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw Refusal{"cannot open the directory", directory_part(path), errno};
    if (lock_within(dir, FileCalls{}) == Lock::busy) {
        ::close(dir);
        throw Refusal{"another vantrellis-players is changing the player file; try again", path};
    }
    ::unlinkat(dir, name_part(new_file_path(path)).c_str(), 0);
    return dir;
}

// Refuses what replacing the file `now` at `path` would get wrong.
void check_names(int dir, const std::string& path, const struct stat& now, bool replace_backup)
{
    const std::string backup = name_part(backup_path(path));
    const bool backup_is_the_file = names(dir, backup, now);
    struct stat st;
    if (!replace_backup && !backup_is_the_file &&
        ::fstatat(dir, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        throw Refusal{"an earlier backup is there (move it away, or give --force); nothing changed",
                      backup_path(path)};
    // A node that reaches the file by another name would go on with the
    // old one.  The backup a stopped run made is no such name.  (Its
    // names are counted afresh: a stopped run's may be gone by now.)
    struct stat fresh;
    const nlink_t links = ::fstatat(dir, name_part(path).c_str(), &fresh, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  same_file(fresh, now)
                              ? fresh.st_nlink
                              : now.st_nlink;
    if (links > (backup_is_the_file ? 2u : 1u))
        throw Refusal{"has other names (hard links), by which nodes would keep the old file; "
                      "nothing changed",
                      path};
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
    LockedOpen opened = open_locked(path.c_str(), O_RDONLY, FileCalls{});
    if (opened.failure == LockedOpen::busy && kind == LockKind::none)
        opened = open_regular(path.c_str(), O_RDONLY, FileCalls{});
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
    // A reader reads on without the lock: nodes wait for no read.
    if (kind == LockKind::none && opened.lock == Lock::held)
        ::flock(fd_, LOCK_UN);
    st_ = opened.st;
}

std::size_t FileSource::read_at(unsigned char* out, std::size_t count, std::uint64_t offset)
{
    if (offset >= limit_)
        return 0;
    if (count > limit_ - offset)
        count = static_cast<std::size_t>(limit_ - offset);
    const ssize_t n = retry_on_eintr(
        [&] { return ::pread(fd_, out, count, static_cast<off_t>(offset)); });
    if (n < 0)
        throw Refusal{"cannot read", path_, errno};
    return static_cast<std::size_t>(n);
}

std::uint64_t digest(ByteSource& source, std::uint64_t from)
{
    // FNV-1a: nodes do not aim at it.
    std::uint64_t h = 0xcbf29ce484222325u;
    unsigned char block[65536];
    for (std::size_t n; (n = source.read_at(block, sizeof block, from)) > 0; from += n)
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ block[i]) * 0x100000001b3u;
    return h;
}

std::string backup_path(const std::string& path) { return path + ".bak"; }
std::string new_file_path(const std::string& path) { return path + ".new"; }
std::string new_backup_path(const std::string& path) { return path + ".bak.new"; }

Replacement::Replacement(const std::string& path) : dir_{open_and_lock(path)}, path_(path) {}

void Replacement::begin(const struct stat& old, bool replace_backup)
{
    replace_backup_ = replace_backup;
    made_.reset();
    ::unlinkat(dir_.fd, name_part(new_file_path(path_)).c_str(), 0);
    // A stopped run's backup in the making is a second name of the file.
    const std::string new_backup = name_part(new_backup_path(path_));
    if (names(dir_.fd, new_backup, old))
        ::unlinkat(dir_.fd, new_backup.c_str(), 0);
    check_names(dir_.fd, path_, old, replace_backup);
    made_.emplace(NewFilePlace{dir_.fd, name_part(path_), new_file_path(path_),
                               name_part(new_file_path(path_))},
                  0600);
    // The nodes must be able to go on writing the new file as they did the
    // old one.
    struct stat st;
    if (::fstat(made_->fd(), &st) != 0)
        throw Refusal{"cannot examine the new file", new_file_path(path_), errno};
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
        ::fchown(made_->fd(), old.st_uid, old.st_gid) != 0)
        throw Refusal{"cannot give the new file the old one's owner and group (run as the "
                      "file's owner or as root); nothing changed",
                      path_};
    if (::fchmod(made_->fd(), old.st_mode & 07777) != 0)
        throw Refusal{"cannot give the new file the old one's mode; nothing changed", path_, errno};
    sink_.pending.clear();
    sink_.pending.reserve(write_buffer);
}

Replacement::~Replacement() = default;
Replacement::Directory::~Directory() { ::close(fd); }

void Replacement::Buffered::put(std::string_view bytes)
{
    pending.append(bytes);
    if (pending.size() >= write_buffer) {
        r_.made_->write(pending);
        pending.clear();
    }
}

void Replacement::flush()
{
    made_->write(sink_.pending);
    sink_.pending.clear();
    if (::fsync(made_->fd()) != 0)
        throw Refusal{"cannot write", new_file_path(path_), errno};
}

void Replacement::put_in_place(const struct stat& now)
{
    check_names(dir_.fd, path_, now, replace_backup_);
    const std::string name = name_part(path_);
    const std::string backup = name_part(backup_path(path_));
    const std::string new_backup = name_part(new_backup_path(path_));
    // The backup is the old file itself, under a second name.
    const bool made_backup = !names(dir_.fd, backup, now);
    if (made_backup) {
        const std::string& first = replace_backup_ ? new_backup : backup;
        if (::linkat(dir_.fd, name.c_str(), dir_.fd, first.c_str(), 0) != 0)
            throw Refusal{"cannot keep the backup; nothing changed", backup_path(path_), errno};
        if (replace_backup_ && ::renameat(dir_.fd, new_backup.c_str(), dir_.fd, backup.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(dir_.fd, new_backup.c_str(), 0);
            throw Refusal{"cannot keep the backup; nothing changed", backup_path(path_), error};
        }
    }
    try {
        made_->commit(Durable::no);
    } catch (const Refusal&) {
        if (made_backup && !replace_backup_)
            ::unlinkat(dir_.fd, backup.c_str(), 0);
        throw;
    }
}

int Replacement::sync_directory() { return ::fsync(dir_.fd) == 0 ? 0 : errno; }

}  // namespace vantrellis
