// The player file as the sysop's tool handles it: read whole under the
// game's own lock, and replaced by a new file (never changed in place),
// with the old one kept as the backup.
#pragma once

#include <string>
#include <sys/types.h>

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
    void unlock();

    // Opens `path`, takes the lock, waiting for it as long as a node does,
    // and reads the file whole.  An exclusive lock is taken on the file
    // that is still in place at `path`.  False with `error` set: one short
    // reason, nothing changed.
    bool open(const std::string& path, LockKind kind, std::string& error);

private:
    int fd_ = -1;
    std::string bytes_;
    mode_t mode_ = 0;
    nlink_t links_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    friend bool replace_file(const LockedFile&, const std::string&, const std::string&, bool,
                             std::string&);
};

// The backup's name beside the file.
std::string backup_path(const std::string& path);

// With `file` holding the exclusive lock on `path`: writes `new_bytes` to a
// new file beside it, with the old one's mode and owner, flushed to disk;
// keeps the old file as the backup (a second name for it, made only when
// there is no backup yet, or in place of the earlier one when `replace_backup`);
// puts the new file in place; flushes the directory.  False with `error`
// set when any step fails; the file in place is then the old one.  True
// with `error` set when only the directory's flush failed.
bool replace_file(const LockedFile& file, const std::string& path, const std::string& new_bytes,
                  bool replace_backup, std::string& error);

}  // namespace vantrellis
