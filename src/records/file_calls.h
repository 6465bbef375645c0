// Every system call through which the game opens, reads, locks, appends to
// and cuts back the player file.  The game uses the real ones; tests put in
// failing ones, for faults a real file on a local disk does not produce (a
// read error, a file system without locks, a short write, a failed
// cut-back).
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantrellis {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode) = [](const char* path, int flags,
                                                               mode_t mode) {
        return ::open(path, flags, mode);
    };
    int (*close)(int fd) = ::close;
    int (*fstat)(int fd, struct stat* st) = ::fstat;
    // Which file stands at a path now (a sysop's tool may put a new one in
    // place).
    int (*stat)(const char* path, struct stat* st) = ::stat;
    ssize_t (*read)(int fd, void* buf, std::size_t count) = ::read;
    ssize_t (*pread)(int fd, void* buf, std::size_t count, off_t at) = ::pread;
    off_t (*lseek)(int fd, off_t offset, int whence) = ::lseek;
    int (*flock)(int fd, int operation) = ::flock;
    ssize_t (*write)(int fd, const void* buf, std::size_t count) = ::write;
    ssize_t (*pwrite)(int fd, const void* buf, std::size_t count, off_t at) = ::pwrite;
    int (*ftruncate)(int fd, off_t length) = ::ftruncate;
    // F_GETFL and F_SETFL only.
    int (*fcntl)(int fd, int command, int value) = [](int fd, int command, int value) {
        return ::fcntl(fd, command, value);
    };
};

}  // namespace vantrellis
