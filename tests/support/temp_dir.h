// Test helpers: files of bytes, and temporary directories to put them in.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace vantrellis::testing {

// A string literal's bytes, NULs and all, without the closing NUL.
template <std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Appends `bytes` to the file at `path` as a node does, in one write at the
// end; throws when it cannot.
void append_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// Where the link at `path` points; empty when it is no link.
std::string link_target(const std::string& path);
// Everything under `root`, links not followed: each entry's type, mode,
// owner and link target or bytes (the size alone for a file over 64 KiB),
// by its path under `root`.
std::map<std::string, std::string> snapshot(const std::string& root);

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The program `binary` itself when any user may run it where it is, else a
// copy that any user may run.  Tests that run a program as an unprivileged
// user must not depend on the build directory being open to that user: a
// checkout under a private directory is not.  The copy lasts as long as the
// test program; call it before a fork.
std::string runnable_by_anyone(const std::string& binary);

}  // namespace vantrellis::testing
