// A walk command takes no memory from the heap: counted by replacing the
// global allocator in this test binary.
#include "console/output_stream.h"
#include "mansion/walk.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace vantrellis
