// Preloaded into the game (built without static linking) by stores_runs:
// times each wait for a flock, from the first try that found the lock
// taken to the try that got it, or to the close that gave up waiting, and
// appends one line "PID MICROSECONDS" per wait that was not nothing to the
// file VANTRELLIS_LOCK_WAITS names.  Only the benchmark sets it; the game
// itself reads no environment.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int tracked = 256;
long long since_us[tracked];  // the first refused try, 0 when not waiting

long long now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void note(int fd)
{
    if (fd < 0 || fd >= tracked || since_us[fd] == 0)
        return;
    const long long waited = now_us() - since_us[fd];
    since_us[fd] = 0;
    const char* path = std::getenv("VANTRELLIS_LOCK_WAITS");
    if (!path)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%d %lld\n", static_cast<int>(getpid()), waited);
    const int out = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
        if (write(out, line, static_cast<size_t>(n)) != n) {
            // a lost line shows as a missing wait, no more
        }
        close(out);
    }
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int flock(int fd, int operation)
{
    static const auto next = real<int (*)(int, int)>("flock");
    const int saved = errno;
    const int r = next(fd, operation);
    const int error = errno;
    if (fd >= 0 && fd < tracked && (operation & (LOCK_SH | LOCK_EX)) != 0) {
        if (r == 0)
            note(fd);
        else if (error == EWOULDBLOCK && since_us[fd] == 0)
            since_us[fd] = now_us();
    }
    errno = r == 0 ? saved : error;
    return r;
}

extern "C" int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    note(fd);  // gave up waiting
    return next(fd);
}
