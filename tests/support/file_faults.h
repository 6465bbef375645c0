// Faults put into the file calls of the code under test, in process.  The
// game's, the launcher's and the tool's code all reach files through
// file_calls(); a FileFaults takes its place while it lives, makes each
// call through the calls that were in place before, and fails the ones its
// faults name: a kind of call, and the first of them to fail, counted from
// 1 among the calls of that kind the fault looks at.
#pragma once

#include "files/file_calls.h"

#include <cerrno>
#include <cstddef>
#include <memory>
#include <vector>

namespace vantrellis::testing {

// One name for each of FileCalls' calls (the table's entries in order).
#define VANTRELLIS_FILE_CALL_KINDS(X)                                                           \
    X(open) X(openat) X(close) X(fstat) X(fstatat) X(stat) X(lstat) X(access) X(realpath)     \
    X(read) X(pread) X(lseek) X(flock) X(write) X(pwrite) X(ftruncate) X(fsync) X(fcntl)      \
    X(fchmod) X(fchown) X(fchdir) X(mkdirat) X(unlinkat) X(renameat) X(linkat) X(symlinkat)   \
    X(opendir) X(fdopendir) X(readdir) X(closedir) X(time)

enum class Call {
#define VANTRELLIS_CALL_KIND(name) name,
    VANTRELLIS_FILE_CALL_KINDS(VANTRELLIS_CALL_KIND)
#undef VANTRELLIS_CALL_KIND
};

// The calls a fault looks at: all of its kind, or only those made on a
// descriptor of a regular file, or of a directory (for the calls that take
// the descriptor they work on first: close, fstat, read, write, fsync ...).
enum class On { any, file, directory };

struct Fault {
    Call call;
    int nth = 1;      // the first call to fail, from 1
    int error = EIO;  // the errno it fails with; 0: it goes through, but
                      // moves at most `at_most` bytes (read, pread, write,
                      // pwrite: a short read or write)
    std::size_t at_most = 0;
    bool lasting = false;  // every later one fails too (a full disk stays full)
    On on = On::any;
};

class FileFaults {
public:
    explicit FileFaults(std::vector<Fault> faults = {});
    ~FileFaults();
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // Calls of `kind` made meanwhile, failed or not.
    int made(Call kind) const;
    // Calls the faults failed or cut short.
    int injected() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantrellis::testing
