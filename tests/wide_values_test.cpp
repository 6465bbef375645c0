// Values that pass 32 bits, as they do on every machine: a directory's
// entry offsets (ext4 gives hashes) and dates past January 2038.  A 32-bit
// build with the C library's default off_t and time_t fails each.
#include "drops/drop_file.h"
#include "files/dir_entries.h"
#include "files/file_calls.h"
#include "files/refusal.h"
#include "support/file_faults.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "sysop/player_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

// The largest entry offset the kernel gives for the directory open as `fd`,
// read as getdents64 gives it.
std::uint64_t largest_offset(int fd)
{
    // The layout of the kernel's own record. The name runs on past its one declared byte, so the
    // step to the next record is reclen, not the struct's size.
    struct Entry {
        std::uint64_t ino;
        std::int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buf[1 << 16];
    std::uint64_t most = 0;
    // Each call fills the buffer with as many whole records as fit; 0 at the end, or a negative
    // result, stops the loop. The descriptor is then left at the directory's end.
    for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const Entry*>(buf + at);
            most = std::max(most, static_cast<std::uint64_t>(e->off));
            at += e->reclen;
        }
    }
    return most;
}

TEST(WideValues, ADirectoryWhoseOffsetsPassThirtyTwoBitsIsListedWhole)
{
    TempDir dir;
    std::set<std::string> made;
    for (int i = 0; i < 200; ++i) {
        // Odd numbers give names like DOOR1.SYS, even ones names like f0, so all 200 differ.
        const std::string name = i % 2 ? "DOOR" + std::to_string(i) + ".SYS" : "f" + std::to_string(i);
        write_file(dir / name, "x");
        made.insert(name);
    }
    const int probe = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const std::uint64_t most = largest_offset(probe);
    ::close(probe);
    // With small offsets a 32-bit build would pass too, and the test would prove nothing.
    if (most <= UINT32_MAX)
        GTEST_SKIP() << "this file system's directory offsets fit in 32 bits (largest " << most
                     << "); ext4's hashed ones do not";

    // A second descriptor, because the probe has already read its own to the end.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::set<std::string> listed;
    {
        DirEntries entries(fd, dir.path());
        while (const dirent* e = entries.next())
            listed.insert(e->d_name);
    }
    ::close(fd);
    // The directory's own two entries were not made by the test.
    listed.erase(".");
    listed.erase("..");
    EXPECT_EQ(listed, made) << "largest offset " << most;
}

TEST(WideValues, AFailedListingIsARefusalNotAnEnd)
{
    TempDir dir;
    write_file(dir / "DOOR.SYS", "x");
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // readdir returns null both at the end and on failure, and only errno tells them apart.
        // The second call is made to fail, so one entry is read well first and the failure falls
        // in mid-listing.
        FileFaults faults({{.call = Call::readdir, .nth = 2, .error = EOVERFLOW}});
        DirEntries entries(fd, dir.path());
        ASSERT_NE(entries.next(), nullptr);
        try {
            while (entries.next()) {
            }
            // Reached only if next() gave null for the failed read, which would make a cut-off
            // listing look complete.
            ADD_FAILURE() << "the failed read passed for the end of the directory";
        } catch (const Refusal& r) {
            EXPECT_EQ(r.error, EOVERFLOW);
            EXPECT_EQ(r.what, "cannot read the directory");
        }
    }
    ::close(fd);
}

// The clock at `seconds` since 1970, in UTC, for as long as it lives.
class ClockAt {
public:
    explicit ClockAt(std::int64_t seconds)
    {
        // Set before the swap, so the replaced clock never answers with an earlier object's time.
        // It is static because the lambda captures nothing; two of these clocks alive at once
        // would share it.
        at = seconds;
        calls_ = file_calls();
        calls_.time = [](std::time_t* out) {
            const auto now = static_cast<std::time_t>(at);
            if (out)
                *out = now;
            return now;
        };
        const char* tz = std::getenv("TZ");
        // Copied into a string, as setenv may overwrite or free what getenv pointed to. No value
        // is kept apart from an empty one, so that the destructor can unset TZ again.
        old_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        // Last, once the table of calls is complete and the zone is set; the destructor ends the
        // swap first.
        swapped_.emplace(calls_);
    }
    ~ClockAt()
    {
        swapped_.reset();
        if (old_tz_)
            ::setenv("TZ", old_tz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ClockAt(const ClockAt&) = delete;
    ClockAt& operator=(const ClockAt&) = delete;

private:
    static inline std::int64_t at = 0;
    FileCalls calls_;
    std::optional<std::string> old_tz_;
    std::optional<SwappedFileCalls> swapped_;
};

// One moment and what must be made of it, in UTC.
struct PastRow {
    std::int64_t seconds;
    Date date;
    const char* stamp;  // as a backup's name has it
    // Two-digit years leave the century out, so the age expected is below 100: 2106 - 1980 = 126
    // is given as 26, and 2100 - 1980 = 120 as 20.
    int age;            // of a caller born 01/01/80, as DOOR.SYS gives it
};

TEST(WideValues, DatesPastJanuary2038InBackupNamesAndDropFileAges)
{
    // The first moment is one past the largest signed 32-bit time and the second one past the
    // largest unsigned; cut to 32 bits they would fall in 1901 and 1970. The third is the last
    // second of February 2100, which is no leap year.
    const PastRow rows[] = {
        {std::int64_t{1} << 31, {2038, 1, 19}, ".20380119-031408", 58},
        {std::int64_t{1} << 32, {2106, 2, 7}, ".21060207-062816", 26},
        {4'107'542'399, {2100, 2, 28}, ".21000228-235959", 20},
    };
    for (const PastRow& row : rows) {
        TempDir dir;
        const std::string path = dir / "corvane.dat";
        write_file(path, placeholder_record());
        std::string backup;
        Date today;
        {
            // The date and the whole replacement are taken under this clock. Its scope ends before
            // the checks, which need only the results.
            ClockAt clock(row.seconds);
            today = local_today();
            LockedFile tool;
            // The lock is held from before the replacement begins until the new file is in place,
            // and both steps are given the locked file's st().
            tool.open(path, LockKind::exclusive);
            Replacement replacement(path);
            replacement.begin(tool.st());
            replacement.sink().put(placeholder_record());
            replacement.flush();
            backup = replacement.put_in_place(tool.st());
        }
        // For the first row this is corvane.dat.20380119-031408.bak.
        EXPECT_EQ(backup, path + row.stamp + ".bak") << row.seconds;
        EXPECT_EQ(read_file(backup), placeholder_record()) << row.seconds;
        EXPECT_EQ(today.year, row.date.year) << row.seconds;
        EXPECT_EQ(today.month, row.date.month) << row.seconds;
        EXPECT_EQ(today.day, row.date.day) << row.seconds;
        EXPECT_EQ(age_on("01/01/80", today), row.age) << row.seconds;
    }
}

}  // namespace
}  // namespace vantrellis::testing
