// A small tmpfs mounted over a directory for as long as a test needs it: a
// disk that fills up, or a file system to remount read-only.  Only root,
// in a machine that allows mounts, can make one; a test skips without.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

namespace vantrellis::testing {

class SmallTmpfs {
public:
    // Mounts a tmpfs at `at` with `options` ("size=64k", ...).
    SmallTmpfs(const std::string& at, const std::string& options) : at_(at)
    {
        mounted_ = ::mount("vantrellis-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    // Why not, as the test's reason to skip.
    std::string why_not() const
    {
        return std::string("cannot mount a small tmpfs here (") + std::strerror(error_) +
               "); needs root in a machine that allows mounts";
    }

private:
    std::string at_;
    bool mounted_ = false;
    int error_ = 0;
};

}  // namespace vantrellis::testing
