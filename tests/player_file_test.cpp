// The sysop tool's handling of the player file itself: the digest that
// decides whether nodes changed the file while the sysop answered, the
// backups' names, and the reader that gives up the lock once it has the
// file open.
#include "sysop/player_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vantrellis {
namespace {

using testing::TempDir;
using testing::write_file;

std::uint64_t digest_of(const std::string& bytes, std::uint64_t from)
{
    MemorySource source(bytes);
    return digest(source, from);
}

TEST(PlayerFileDigest, EveryChangeFromWhereItBeginsShowsAndNoneBefore)
{
    // Past the first 64 KiB block too, so that every block counts.
    std::string base(200000, '\0');
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<char>('a' + i * 7 % 26);
    const std::uint64_t from = 874;
    const auto with = [&base](std::size_t at, char c) {
        std::string s = base;
        s[at] = c;
        return s;
    };
    std::string swapped = base;
    std::swap(swapped[1000], swapped[1001]);
    const struct {
        const char* what;
        std::string bytes;
        bool shows;
    } cases[] = {
        {"the same bytes", base, false},
        {"a byte before where it begins", with(873, '#'), false},
        {"its first byte", with(874, '#'), true},
        {"a byte in the second block", with(from + 70000, '#'), true},
        {"the last byte", with(base.size() - 1, '#'), true},
        {"two bytes swapped", swapped, true},
        {"a byte more", base + "x", true},
        {"a zero byte more", base + std::string(1, '\0'), true},
        {"a byte less", base.substr(0, base.size() - 1), true},
    };
    const std::uint64_t judged = digest_of(base, from);
    for (const auto& c : cases)
        EXPECT_EQ(digest_of(c.bytes, from) != judged, c.shows) << c.what;
}

TEST(PlayerFileBackup, EachChangeWithinOneSecondHasANameOfItsOwnCountedFromTwo)
{
    std::tm when{};
    when.tm_year = 2027 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 4;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(backup_path("d/corvane.dat", when, 1), "d/corvane.dat.20270104-090507.bak");
    EXPECT_EQ(backup_path("d/corvane.dat", when, 2), "d/corvane.dat.20270104-090507-2.bak");
    EXPECT_EQ(backup_path("d/corvane.dat", when, 3), "d/corvane.dat.20270104-090507-3.bak");
    EXPECT_EQ(backup_path("d/corvane.dat", when, 12), "d/corvane.dat.20270104-090507-12.bak");
    for (const int nth : {1, 2, 12})
        EXPECT_TRUE(backup_name(backup_path("corvane.dat", when, nth), "corvane.dat")) << nth;
}

// Whether another open of `path` can take the exclusive lock now, as a
// node's would.
bool lock_free(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(PlayerFileLock, AReaderHoldsNoLockOnceOpenAndAReplacerHoldsItToTheClose)
{
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, std::string(874, 'x'));
    {
        LockedFile reader;
        reader.open(path, LockKind::none);
        EXPECT_TRUE(lock_free(path)) << "a node would wait for the tool's reading";
    }
    LockedFile replacer;
    replacer.open(path, LockKind::exclusive);
    EXPECT_FALSE(lock_free(path));
    replacer.close();
    EXPECT_TRUE(lock_free(path));
}

}  // namespace
}  // namespace vantrellis
