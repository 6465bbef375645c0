// The names in a directory open as a descriptor, for the launcher's look
// for drop files and the tool's for its stopped backups.  The listing reads
// through a descriptor of its own, closed with it, so the caller's stays
// open and where it was.
#pragma once

#include <dirent.h>
#include <string>

namespace vantrellis {

class DirEntries {
public:
    // Throws Refusal ("cannot read the directory", `shown`).
    DirEntries(int dir_fd, const std::string& shown);
    ~DirEntries();
    DirEntries(const DirEntries&) = delete;
    DirEntries& operator=(const DirEntries&) = delete;

    // The next entry; null at the end.  Throws Refusal ("cannot read the
    // directory") when the listing fails, so that a failed read never
    // passes for an end.
    const dirent* next();

private:
    DIR* dir_ = nullptr;
    std::string shown_;
};

}  // namespace vantrellis
