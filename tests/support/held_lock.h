// A lock on a file held by another process, as another node or a sysop's
// tool would hold it, for as long as the test wants.
#pragma once

#include <string>

namespace vantrellis::testing {

class HeldLock {
public:
    // Returns once a child process holds `operation` (LOCK_SH or LOCK_EX)
    // on its own descriptor of `path`.
    HeldLock(const std::string& path, int operation);
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // The child closes its descriptor, which gives the lock up, and ends.
    void release();

private:
    int pid_ = -1;
    int release_fd_ = -1;
};

}  // namespace vantrellis::testing
