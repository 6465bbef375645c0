// The output stream, the key input and the echo, on real descriptors.
#include "console/echo.h"
#include "console/key_input.h"
#include "console/output_stream.h"
#include "support/board.h"
#include "support/script_console.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// A SOCK_SEQPACKET pair keeps the boundary of every write, so the test sees
// how the stream cut its output.
struct Packets {
    int fds[2];
    Packets() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0); }
    ~Packets()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Shutting down the write side first lets the loop end: recv gives the queued packets one by
    // one and then 0, where an open peer would leave it blocked. Nothing can be written to fds[1]
    // afterwards, so take() comes last in a test.
    std::vector<std::string> take()
    {
        ::shutdown(fds[1], SHUT_WR);
        std::vector<std::string> out;
        // Must be larger than any single write of these tests, as recv cuts a packet to the buffer
        // and drops the remainder.
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fds[0], buf, sizeof buf, 0)) > 0)
            out.emplace_back(buf, static_cast<std::size_t>(n));
        return out;
    }
};

TEST(OutputStream, TranslatesEveryLfToCrLfAndNothingElse)
{
    Packets p;
    OutputStream out(p.fds[1], false);
    const std::string text = testing::bytes("\n\nYou are in the kitchen.\n\r\x1a\xff");
    out.put(text.data(), text.size());
    const auto packets = p.take();
    ASSERT_EQ(packets.size(), 1u);  // unbuffered: one text, one write
    EXPECT_EQ(packets[0], testing::bytes("\r\n\r\nYou are in the kitchen.\r\n\r\x1a\xff"));
}

TEST(OutputStream, UnbufferedWritesEachTextAtOnce)
{
    Packets p;
    OutputStream out(p.fds[1], false);
    for (const char* t : {"Command?  ", "x", "\n"})
        out.put(t, std::strlen(t));
    EXPECT_EQ(p.take(), (std::vector<std::string>{"Command?  ", "x", "\r\n"}));
}

TEST(OutputStream, BufferedWritesFullBlocksOf512ThenTheRestOnFlush)
{
    Packets p;
    OutputStream out(p.fds[1], true);
    // 300 LFs become 600 bytes: the pair that straddles byte 512 is split.
    const std::string lfs(300, '\n');
    // 256 pairs fill the first block of 512 bytes. The other 44 pairs make 88 bytes, which wait
    // with "ab" until the flush: 90 in all.
    out.put(lfs.data(), lfs.size());
    out.put("ab", 2);
    out.flush();
    out.flush();  // nothing held: no empty write
    const auto packets = p.take();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 512u);
    EXPECT_EQ(packets[0].substr(0, 4), "\r\n\r\n");
    EXPECT_EQ(packets[1].size(), 90u);
    EXPECT_EQ(packets[1].substr(packets[1].size() - 2), "ab");
}

TEST(OutputStream, AFailedWriteIsDroppedAndTheStreamGoesOn)
{
    // A full non-blocking pipe refuses the first block; once the reader
    // has caught up, what follows arrives and the refused block does not.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    std::size_t filled = 0;
    // Filling one byte at a time leaves no room at all, and counts exactly what the reader will
    // find.
    while (::write(fds[1], "f", 1) == 1)
        ++filled;
    OutputStream out(fds[1], true);
    const std::string block(512, 'x');
    out.put(block.data(), block.size());  // a full buffer: written at once, refused
    // Room for 1024 bytes beyond the filling, so that the 512 x's would show in n if they had
    // reached the pipe.
    std::string got(filled + 1024, '\0');
    ssize_t n = ::read(fds[0], got.data(), got.size());
    EXPECT_EQ(n, static_cast<ssize_t>(filled));
    out.put("after\n", 6);
    out.flush();
    n = ::read(fds[0], got.data(), got.size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(got.substr(0, static_cast<std::size_t>(n)), "after\r\n");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(KeyInput, RegularFileIsReadAheadAndTheRestHandedBack)
{
    testing::TempDir dir;
    testing::write_file(dir / "keys", "abcdef");
    const int fd = ::open((dir / "keys").c_str(), O_RDONLY);
    {
        KeyInput keys(fd, true);
        EXPECT_EQ(keys.next(), 'a');
        EXPECT_EQ(keys.next(), 'b');
        EXPECT_TRUE(keys.ready());
        keys.give_back();
    }
    // Offset 2 is just after "ab": the read-ahead of "cdef" was undone, so the next reader of the
    // descriptor starts at 'c'.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
    ::close(fd);
}

TEST(KeyInput, PipeIsReadOneKeyAtATimeAndEndStaysEnded)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Zero and 0xFF are keys like the others, so next() must keep 0xFF apart from the -1 of the
    // end. Closing the write end below lets that end be seen after the seventh byte.
    ASSERT_EQ(::write(fds[1], "\x00\xffQrest", 7), 7);
    ::close(fds[1]);
    KeyInput keys(fds[0], false);
    EXPECT_EQ(keys.next(), 0);
    EXPECT_EQ(keys.next(), 0xFF);
    EXPECT_EQ(keys.next(), 'Q');
    keys.give_back();
    char rest[8] = {};
    EXPECT_EQ(::read(fds[0], rest, sizeof rest), 4);  // not one key more was taken
    EXPECT_STREQ(rest, "rest");
    EXPECT_EQ(keys.next(), -1);
    EXPECT_EQ(keys.next(), -1);
    ::close(fds[0]);
}

TEST(Echo, ControlBytesAreDrawnSoTheyCannotSteerTheTerminal)
{
    // Escape, the zero byte and the like become a caret and the key with bit 64 flipped: 27 gives
    // 91, '[', and 127 gives 63, '?'. CR, LF, backspace and bell keep their effect, and bytes from
    // 0x80 up pass as they are.
    const struct {
        unsigned char key;
        const char* drawn;
    } cases[] = {
        {'a', "a"}, {'Q', "Q"}, {' ', " "}, {13, "\r"}, {10, "\n"}, {8, "\b"}, {7, "\a"},
        {27, "^["}, {0, "^@"}, {3, "^C"}, {26, "^Z"}, {9, "^I"}, {127, "^?"},
        {0x80, "\x80"}, {0xE1, "\xE1"}, {0xFF, "\xFF"},
    };
    for (const auto& c : cases) {
        // Two bytes are the longest result, which leaves no room for a terminator after "^[", so
        // the string must be built with the length n.
        char out[2];
        const std::size_t n = render_echo(c.key, out);
        EXPECT_EQ(std::string(out, n), c.drawn) << int(c.key);
    }
}

TEST(ConsoleText, NameGoesOutByteForByteAndPercentIsNoPlaceholder)
{
    testing::ScriptConsole con("");
    // The name's own %s and %d must come out as text: only the placeholder in the first argument
    // is filled.
    con.showtext("Welcome back, %s.\n", testing::bytes("%s %d \xe9\xff"));
    con.showline("\nYou are already down.");
    con.clearscreen();
    EXPECT_EQ(con.shown, std::string("Welcome back, %s %d \xe9\xff.\n\nYou are already down.\n\033[2J"));
}

}  // namespace
}  // namespace vantrellis
