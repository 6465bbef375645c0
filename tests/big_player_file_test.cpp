// Player files past 2 GiB and 4 GiB (sparse: records of zeros after the
// placeholder), where a 32-bit file offset would no longer reach: the game
// searches the whole file and stores its new caller at the end.
#include "support/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

constexpr std::int64_t record = 874;

TEST(BigPlayerFile, PastTwoAndFourGiBTheNewCallerIsStoredAtTheEnd)
{
    for (const std::int64_t past : {std::int64_t{1} << 31, std::int64_t{1} << 32}) {
        Board board(door_file("Ann"));
        write_file(board.data_file(), placeholder_record());
        const std::int64_t size = (past / record + 1) * record;
        ASSERT_EQ(::truncate(board.data_file().c_str(), static_cast<off_t>(size)), 0)
            << "no sparse file of " << size << " bytes here";
        const Finished run = run_game(board.dir(), "yq");
        EXPECT_EQ(run.status, 0) << past;
        EXPECT_EQ(run.err, "") << past;
        EXPECT_NE(run.out.find("Welcome, Ann."), std::string::npos) << run.out;
        struct stat st {};
        ASSERT_EQ(::stat(board.data_file().c_str(), &st), 0);
        ASSERT_EQ(static_cast<std::int64_t>(st.st_size), size + record) << past;
        const int fd = ::open(board.data_file().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string last(record, '\0');
        EXPECT_EQ(::pread(fd, last.data(), last.size(), static_cast<off_t>(size)), record);
        ::close(fd);
        EXPECT_EQ(std::string(last.c_str()), "Ann") << past;
    }
}

}  // namespace
}  // namespace vantrellis::testing
