#include "records/file_lock.h"

#include "files/file_calls.h"
#include "files/retry.h"
#include "records/same_file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>

namespace vantrellis {

Lock lock_within(int fd)
{
    return lock_by(fd, std::chrono::steady_clock::now() + lock_wait);
}

Lock lock_by(int fd, std::chrono::steady_clock::time_point deadline)
{
    const FileCalls& calls = file_calls();
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::nanoseconds poll{5'000'000};
    for (;;) {
        if (retry_on_eintr([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return Lock::held;
        if (errno != EWOULDBLOCK)
            return Lock::unsupported;
        const auto now = Clock::now();
        if (now >= deadline)
            return Lock::busy;
        // Never sleeping past the deadline keeps the whole wait within it.
        const auto pause = std::min<std::chrono::nanoseconds>(poll, deadline - now);
        const timespec ts{0, static_cast<long>(pause.count())};
        ::nanosleep(&ts, nullptr);
    }
}

namespace {

// Gives up the open file `out` with `why`.
bool fail(OpenFile& out, const Failure& why)
{
    if (out.fd >= 0)
        file_calls().close(out.fd);
    out.fd = -1;
    out.failure = why;
    return false;
}

// What is wrong with `st` as the player file, if anything.
const Failure* wrong_kind(const struct stat& st, const OpenWords& words)
{
    if (S_ISREG(st.st_mode))
        return nullptr;
    return S_ISDIR(st.st_mode) ? &words.directory : &words.not_regular;
}

}  // namespace

bool open_regular(const char* path, int flags, const OpenWords& words, OpenFile& out)
{
    const FileCalls& calls = file_calls();
    out = OpenFile{};
    out.fd = calls.open(path, flags | O_CLOEXEC | O_NONBLOCK, 0);
    if (out.fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all, nor a FIFO for writing while
        // no one reads it, and a device may not be: what stands there
        // says more than the open's error.  Where nothing stands (a new
        // board's first call) there is nothing to look at.
        struct stat there;
        if (error != ENOENT && calls.stat(path, &there) == 0)
            if (const Failure* kind = wrong_kind(there, words))
                return fail(out, *kind);
        return fail(out, {words.cannot_open, error});
    }
    if (calls.fstat(out.fd, &out.st) != 0)
        return fail(out, {words.cannot_open, errno});
    if (const Failure* kind = wrong_kind(out.st, words))
        return fail(out, *kind);
    return true;
}

bool open_locked(const char* path, int flags, const OpenWords& words, OpenFile& out)
{
    const FileCalls& calls = file_calls();
    // Each reopening follows a sysop's tool putting a new file in place; a
    // few are more than any tool does while one node waits.  All of them
    // share one deadline.
    constexpr int max_opens = 5;
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    for (int opens = 0; opens < max_opens; ++opens) {
        if (!open_regular(path, flags, words, out))
            return false;
        out.lock = lock_by(out.fd, deadline);
        if (out.lock == Lock::unsupported)
            out.lock_error = errno;
        if (out.lock == Lock::busy)
            return fail(out, words.lock_busy);
        // What the holder before us appended counts: the size is the one
        // the lock was granted on.
        if (calls.fstat(out.fd, &out.st) != 0)
            return fail(out, {words.cannot_open, errno});
        struct stat in_place;
        if (calls.stat(path, &in_place) == 0 && same_file(in_place, out.st))
            return true;
        calls.close(out.fd);
        out.fd = -1;
    }
    return fail(out, words.replaced);
}

}  // namespace vantrellis
