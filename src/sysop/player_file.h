// The player file as the sysop's tool handles it: read whole under the
// game's own lock, and replaced by a new file (never changed in place),
// with the old one kept as the backup.  Failures throw Refusal.
#pragma once

#include <string>
#include <sys/stat.h>

namespace vantrellis {

enum class LockKind { shared, exclusive };

// An open player file, read whole while its lock is held.  The lock goes
// when this is destroyed.
class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    int fd() const { return fd_; }
    const std::string& bytes() const { return bytes_; }
    const struct stat& st() const { return st_; }
    void unlock();

    // Opens `path`, takes the lock, waiting for it as long as a node does,
    // and reads the file whole.  An exclusive lock is taken on the file
    // that is still in place at `path`.  Nothing is changed.
    void open(const std::string& path, LockKind kind);

private:
    int fd_ = -1;
    std::string bytes_;
    struct stat st_ {};
};

// The names the tool gives its own files beside the player file: the
// backup, the new file being made, the backup being made in place of an
// earlier one.
std::string backup_path(const std::string& path);
std::string new_file_path(const std::string& path);
std::string new_backup_path(const std::string& path);

// An earlier backup is there that is not the file itself (which a run
// stopped between keeping the backup and putting the new file in place
// leaves).
bool earlier_backup(const std::string& path, const struct stat& file);

struct Replaced {
    int directory_flush_error = 0;  // the new file is in place, not yet on disk
};

// With `file` holding the exclusive lock on `path`: writes `new_bytes` to a
// new file beside it, with the old one's mode and owner, flushed to disk;
// keeps the old file as the backup (a second name for it, made only when
// there is no backup yet, or in place of the earlier one when
// `replace_backup`); puts the new file in place; flushes the directory.
// What an earlier run stopped midway left is cleared first.  When a step
// before the new file is in place fails, the file in place is the old one.
Replaced replace_file(const LockedFile& file, const std::string& path,
                      const std::string& new_bytes, bool replace_backup);

}  // namespace vantrellis
