// The system calls through which the player file is read, locked and
// appended to.  The game uses the real ones; tests put in failing ones, for
// faults a real file on a local disk does not produce (a read error, a file
// system without locks, a short write there).
#pragma once

#include <cstddef>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantrellis {

struct FileCalls {
    ssize_t (*read)(int fd, void* buf, std::size_t count) = ::read;
    int (*flock)(int fd, int operation) = ::flock;
    ssize_t (*write)(int fd, const void* buf, std::size_t count) = ::write;
};

}  // namespace vantrellis
