// A walk command takes no memory from the heap: counted by replacing the
// global allocator in this test binary.
#include "console/output_stream.h"
#include "console/terminal_console.h"
#include "mansion/walk.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vantrellis {
namespace {

// Keys from a fixed array, output through the real stream to /dev/null.
class QuietConsole final : public Console {
public:
    QuietConsole(const char* keys, std::size_t count, int fd)
        : keys_(keys), count_(count), out_(fd, true)
    {
    }
    void put(const char* bytes, std::size_t count) override { out_.put(bytes, count); }
    int getkey() override
    {
        return next_ < count_ ? static_cast<unsigned char>(keys_[next_++]) : key_hangup;
    }

private:
    const char* keys_;
    std::size_t count_;
    std::size_t next_ = 0;
    OutputStream out_;
};

TEST(Allocation, TenThousandCommandsAllocateNothing)
{
    static char keys[10000];
    const char pool[] = "NSEWUDnsewud?LRx\r";
    for (std::size_t i = 0; i < sizeof keys; ++i)
        keys[i] = pool[(i * 7 + i / 13) % (sizeof pool - 1)];
    const int devnull = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(devnull, 0);
    QuietConsole con(keys, sizeof keys, devnull);
    signed char cho = 0;
    const long before = allocations.load();
    const Ending end = play(con, cho);
    const long after = allocations.load();
    ::close(devnull);
    EXPECT_EQ(end, Ending::hangup);
    EXPECT_EQ(after - before, 0);
    // The counter itself works.
    int* volatile probe = new int(1);
    delete probe;
    EXPECT_EQ(allocations.load(), after + 1);
}

TEST(Allocation, TheRealConsoleAllocatesNothingPerCommand)
{
    // In a child without a controlling terminal (so no echo reaches the
    // terminal running the tests), with keys from a file and output to
    // /dev/null, as a board may run the game.
    char path[] = "/tmp/vantrellis-keys-XXXXXX";
    const int keys = ::mkstemp(path);
    ASSERT_GE(keys, 0);
    std::string walk;
    for (int i = 0; i < 100000; ++i)
        walk += "NSEWUDnsewud?LRx\r"[i % 17];
    ASSERT_EQ(::write(keys, walk.data(), walk.size()), static_cast<ssize_t>(walk.size()));
    ::lseek(keys, 0, SEEK_SET);
    testing::Command walk_alone;
    walk_alone.own_session = true;
    walk_alone.in_fd = keys;
    walk_alone.out_path = "/dev/null";
    walk_alone.share_err = true;
    walk_alone.body = [] {
        static TerminalConsole con;
        signed char cho = 0;
        const long before = allocations.load();
        play(con, cho);
        con.finish();
        return allocations.load() == before ? 0 : 1;
    };
    const int status = testing::run(walk_alone).status;
    ::close(keys);
    ::unlink(path);
    EXPECT_EQ(status, 0) << "the walk allocated";
}

}  // namespace
}  // namespace vantrellis
