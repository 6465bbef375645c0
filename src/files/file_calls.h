// Every system call through which the three programs work on files: the
// game's door file and player file, the launcher's drop files and run
// directory, the sysop tool's reading and replacing of the player file,
// and the lookups of names they share.  They reach them through one table
// for the whole process, file_calls(): the real calls, unless a test has
// put others in place, for faults a real file on a local disk does not
// produce (a read error, a short read, a full disk, a failed flush, a file
// system without locks).  One table rather than one passed down: no
// function carries a parameter only tests ever set, and a program's code
// cannot reach a file in a way a test would miss.  Terminals and sockets
// (the console, the caller's connection) are not files here: their own
// calls are made directly, but for the game's writes to the caller, which
// go through the one write_all and so through this table too.  Every open
// of a path goes through it, /dev/null's and a terminal's as well, and so
// does the line for the board's log (standard error, most often a file).
// The clock is here as well: the dates the launcher and the tool write
// come from it.
#pragma once

#include <cstddef>
#include <cstdio>  // renameat
#include <cstdlib>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantrellis {

struct FileCalls {
    // open and openat always with a mode (ignored unless creating).
    int (*open)(const char* path, int flags, mode_t mode) = [](const char* path, int flags,
                                                               mode_t mode) {
        return ::open(path, flags, mode);
    };
    int (*openat)(int dir, const char* path, int flags, mode_t mode) =
        [](int dir, const char* path, int flags, mode_t mode) {
            return ::openat(dir, path, flags, mode);
        };
    int (*close)(int fd) = ::close;
    int (*fstat)(int fd, struct stat* st) = ::fstat;
    int (*fstatat)(int dir, const char* path, struct stat* st, int flags) = ::fstatat;
    // Which file stands at a path now (a sysop's tool may put a new one in
    // place).
    int (*stat)(const char* path, struct stat* st) = ::stat;
    int (*lstat)(const char* path, struct stat* st) = ::lstat;
    int (*access)(const char* path, int mode) = ::access;
    char* (*realpath)(const char* path, char* resolved) = ::realpath;
    ssize_t (*read)(int fd, void* buf, std::size_t count) = ::read;
    ssize_t (*pread)(int fd, void* buf, std::size_t count, off_t at) = ::pread;
    off_t (*lseek)(int fd, off_t offset, int whence) = ::lseek;
    int (*flock)(int fd, int operation) = ::flock;
    ssize_t (*write)(int fd, const void* buf, std::size_t count) = ::write;
    ssize_t (*pwrite)(int fd, const void* buf, std::size_t count, off_t at) = ::pwrite;
    int (*ftruncate)(int fd, off_t length) = ::ftruncate;
    int (*fsync)(int fd) = ::fsync;
    // F_GETFL, F_SETFL, F_SETFD and F_DUPFD_CLOEXEC: an int or none.
    int (*fcntl)(int fd, int command, int value) = [](int fd, int command, int value) {
        return ::fcntl(fd, command, value);
    };
    int (*fchmod)(int fd, mode_t mode) = ::fchmod;
    int (*fchown)(int fd, uid_t owner, gid_t group) = ::fchown;
    int (*fchdir)(int fd) = ::fchdir;
    int (*mkdirat)(int dir, const char* path, mode_t mode) = ::mkdirat;
    int (*unlinkat)(int dir, const char* path, int flags) = ::unlinkat;
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to) = ::renameat;
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags) = ::linkat;
    int (*symlinkat)(const char* target, int dir, const char* path) = ::symlinkat;
    DIR* (*opendir)(const char* path) = ::opendir;
    DIR* (*fdopendir)(int fd) = ::fdopendir;
    dirent* (*readdir)(DIR* dir) = ::readdir;
    int (*closedir)(DIR* dir) = ::closedir;
    // The clock, for the dates the programs write (tests set one past 2038).
    std::time_t (*time)(std::time_t* out) = ::time;
};

// The calls in place.
const FileCalls& file_calls();

// Puts `calls` in place of the calls in place for as long as it lives (a
// test's faults); they must outlive it.  One thread at a time.
class SwappedFileCalls {
public:
    explicit SwappedFileCalls(const FileCalls& calls);
    ~SwappedFileCalls();
    SwappedFileCalls(const SwappedFileCalls&) = delete;
    SwappedFileCalls& operator=(const SwappedFileCalls&) = delete;

    // The calls that were in place before.
    const FileCalls& before() const { return *before_; }

private:
    const FileCalls* before_;
};

}  // namespace vantrellis
