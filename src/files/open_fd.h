// An open descriptor that is closed when its owner goes: the one owner of
// a descriptor in the launcher and the sysop tool.
#pragma once

#include "files/file_calls.h"

#include <utility>

namespace vantrellis {

class OpenFd {
public:
    OpenFd() = default;
    explicit OpenFd(int fd) : fd_(fd) {}
    OpenFd(OpenFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenFd& operator=(OpenFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    ~OpenFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            file_calls().close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace vantrellis
