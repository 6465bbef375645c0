#include "sysop/player_file.h"

#include "files/file_calls.h"
#include "files/dir_entries.h"
#include "files/path_parts.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "records/same_file.h"
#include "records/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

constexpr std::size_t write_buffer = std::size_t{256} * 1024;

constexpr OpenWords opening{
    "cannot open", {"a directory, not a player file"}, {"not a regular file"},
    {"locked by another program (a node?) for as long as a node waits; try again"},
    {"keeps being replaced; try again"}};

// `name` in `dir` is a second name of `file`.
bool is_second_name(int dir, const std::string& name, const struct stat& file)
{
    struct stat st;
    return file_calls().fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(st, file);
}

// The directory of `path`, open and locked against other tools (they
// would share the names of their files there; nodes never take this lock),
// with a stopped run's new file cleared: it holds nothing the game reads.
int open_and_lock(const std::string& path)
{
    const FileCalls& calls = file_calls();
    const int dir = calls.open(directory_part(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0)
        throw Refusal{"cannot open the directory", directory_part(path), errno};
    if (lock_within(dir) == Lock::busy) {
        calls.close(dir);
        throw Refusal{"another vantrellis-players is changing the player file; try again", path};
    }
    calls.unlinkat(dir, name_part(new_file_path(path)).c_str(), 0);
    return dir;
}

// Refuses to replace the file `now` at `path` while it has other names:
// a node that reaches it by another would go on with the old file.  Its
// names are counted afresh: a stopped run's backup may be gone by now.
void check_names(int dir, const std::string& path, const struct stat& now)
{
    struct stat fresh;
    const nlink_t links =
        file_calls().fstatat(dir, name_part(path).c_str(), &fresh, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(fresh, now)
            ? fresh.st_nlink
            : now.st_nlink;
    if (links > 1)
        throw Refusal{"has other names (hard links), by which nodes would keep the old file; "
                      "nothing changed",
                      path};
}

// Deletes the backups of `file` that are second names of it: a run stopped
// after keeping its backup and before putting its new file in place left
// one.  It holds nothing but the file itself.
void clear_stopped_backups(int dir, const std::string& path, const struct stat& file)
{
    const std::string name = name_part(path);
    std::vector<std::string> stale;
    {
        DirEntries entries(dir, directory_part(path));
        while (const dirent* e = entries.next())
            if (backup_name(e->d_name, name) && is_second_name(dir, e->d_name, file))
                stale.emplace_back(e->d_name);
    }
    for (const std::string& backup : stale)
        file_calls().unlinkat(dir, backup.c_str(), 0);
}

}  // namespace

LockedFile::~LockedFile() { close(); }

void LockedFile::close()
{
    if (fd_ >= 0)
        file_calls().close(fd_);
    fd_ = -1;
}

void LockedFile::open(const std::string& path, LockKind kind)
{
    close();
    OpenFile opened;
    bool is_open = open_locked(path.c_str(), O_RDONLY, opening, opened);
    if (!is_open && opened.lock == Lock::busy && kind == LockKind::none)
        is_open = open_regular(path.c_str(), O_RDONLY, opening, opened);
    if (!is_open)
        throw Refusal{opened.failure.why, path, opened.failure.error};
    fd_ = opened.fd;
    // Where locks do not work the game goes on without them; a reader may
    // too, but nothing is replaced unlocked.
    if (opened.lock == Lock::unsupported && kind == LockKind::exclusive) {
        close();
        throw Refusal{"cannot lock", path, opened.lock_error};
    }
    // A reader holds the lock only for its open, so that the size it reads
    // up to falls between two nodes' writes and the file is the one in
    // place; it reads on without it: nodes wait for no read.
    if (kind == LockKind::none && opened.lock == Lock::held)
        file_calls().flock(fd_, LOCK_UN);
    st_ = opened.st;
}

std::ptrdiff_t FileSource::read_at(unsigned char* out, std::size_t count, std::uint64_t offset)
{
    if (offset >= limit_)
        return 0;
    if (count > limit_ - offset)
        count = static_cast<std::size_t>(limit_ - offset);
    return retry_on_eintr(
        [&] { return file_calls().pread(fd_, out, count, static_cast<off_t>(offset)); });
}

std::uint64_t digest(ByteSource& source, std::uint64_t from)
{
    // FNV-1a: nodes do not aim at it.
    std::uint64_t h = 0xcbf29ce484222325u;
    unsigned char block[65536];
    std::ptrdiff_t n;
    for (; (n = source.read_at(block, sizeof block, from)) > 0; from += static_cast<std::uint64_t>(n))
        for (std::ptrdiff_t i = 0; i < n; ++i)
            h = (h ^ block[i]) * 0x100000001b3u;
    if (n < 0)
        throw Refusal{"cannot read", source.shown(), errno};
    return h;
}

std::string new_file_path(const std::string& path) { return path + ".new"; }

std::string backup_path(const std::string& path, const std::tm& when, int nth)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string out = path + stamp;
    if (nth > 1) {
        out += '-';
        out += std::to_string(nth);
    }
    out += ".bak";
    return out;
}

bool backup_name(const std::string& name, const std::string& file)
{
    const std::string_view n(name);
    return n.size() > file.size() + 1 && n.starts_with(file) && n[file.size()] == '.' &&
           (n.ends_with(".bak") || n.ends_with(".bak.new"));
}

Replacement::Replacement(const std::string& path) : dir_{open_and_lock(path)}, path_(path) {}

void Replacement::begin(const struct stat& old)
{
    const FileCalls& calls = file_calls();
    made_.reset();
    calls.unlinkat(dir_.fd, name_part(new_file_path(path_)).c_str(), 0);
    if (old.st_nlink > 1)
        clear_stopped_backups(dir_.fd, path_, old);
    check_names(dir_.fd, path_, old);
    made_.emplace(NewFilePlace{dir_.fd, name_part(path_), new_file_path(path_),
                               name_part(new_file_path(path_))},
                  0600);
    // The nodes must be able to go on writing the new file as they did the
    // old one.
    struct stat st;
    if (calls.fstat(made_->fd(), &st) != 0)
        throw Refusal{"cannot examine the new file", new_file_path(path_), errno};
    if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
        calls.fchown(made_->fd(), old.st_uid, old.st_gid) != 0)
        throw Refusal{"cannot give the new file the old one's owner and group (run as the "
                      "file's owner or as root); nothing changed",
                      path_};
    if (calls.fchmod(made_->fd(), old.st_mode & 07777) != 0)
        throw Refusal{"cannot give the new file the old one's mode; nothing changed", path_, errno};
    sink_.pending.clear();
    sink_.pending.reserve(write_buffer);
}

Replacement::~Replacement() = default;
Replacement::Directory::~Directory() { file_calls().close(fd); }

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
    if (file_calls().fsync(made_->fd()) != 0)
        throw Refusal{"cannot write", new_file_path(path_), errno};
}

std::string Replacement::put_in_place(const struct stat& now)
{
    check_names(dir_.fd, path_, now);
    const std::string name = name_part(path_);
    // The backup is the old file itself, under a second name of its own:
    // the first of this second's names that no earlier backup has.
    const std::time_t t = file_calls().time(nullptr);
    std::tm when{};
    ::localtime_r(&t, &when);
    constexpr int tries = 1000;
    std::string backup;
    for (int nth = 1;; ++nth) {
        backup = backup_path(path_, when, nth);
        if (file_calls().linkat(dir_.fd, name.c_str(), dir_.fd, name_part(backup).c_str(), 0) == 0)
            break;
        if (errno != EEXIST || nth == tries)
            throw Refusal{"cannot keep the backup; nothing changed", backup, errno};
    }
    try {
        made_->commit(Durable::no);
    } catch (const Refusal&) {
        file_calls().unlinkat(dir_.fd, name_part(backup).c_str(), 0);
        throw;
    }
    return backup;
}

void Replacement::sync_directory()
{
    if (file_calls().fsync(dir_.fd) != 0)
        throw Refusal{"the directory could not be flushed to disk", path_, errno};
}

}  // namespace vantrellis
