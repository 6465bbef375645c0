// Telnet on the caller's connection: which bytes that arrive are keys, and
// how the game's stream is sent.  The decoder is fed each case whole, cut
// where the case cuts it, and one byte a read (as the console reads a
// socket), so no split can change the keys.
#include "console/key_input.h"
#include "console/output_stream.h"
#include "console/telnet.h"
#include "support/board.h"
#include "support/telnet_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

using testing::bytes;

// One row of the decoder table. The reads joined together are the whole input, so the same row can
// be cut again in other ways and must still give the same keys.
struct DecodeCase {
    const char* what;
    std::vector<std::string> reads;  // what each read returns
    std::string keys;
};

// GoogleTest finds this by the argument's type and prints the row's words in a failure instead of
// its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

// These are std::string objects rather than literals, so that + joins them with the literals in
// the table.
const std::string iac = "\xff";
const std::string will = "\xfb", wont = "\xfc", do_ = "\xfd", dont = "\xfe";
const std::string sb = "\xfa", se = "\xf0";

// Neighbouring literals such as "\x01" "a" are kept apart because a hex escape takes every hex
// digit that follows it. As an example of a row, CR CR LF gives two Enters: the first CR is one
// key, the second CR is another, and the LF belongs to the second.
const std::vector<DecodeCase>& decode_cases()
{
    static const std::vector<DecodeCase> cases = {
        {"plain keys", {"yeq"}, "yeq"},
        {"IAC IAC is the key 255", {"a" + iac + iac + "b"}, "a\xff" "b"},
        {"IAC IAC split between two reads", {"a" + iac, iac + "b"}, "a\xff" "b"},
        {"IAC IAC IAC IAC: two keys 255", {iac + iac + iac + iac}, "\xff\xff"},
        {"WILL, WONT, DO, DONT, each alone in a read: no key until x",
         {iac + will + "\x01", iac + wont + "\x01", iac + do_ + "\x01", iac + dont + "\x01", "x"},
         "x"},
        {"each negotiation", {iac + will + "\x01" "a" + iac + wont + "\x03" "b" + iac + do_ +
                              "\x18" "c" + iac + dont + "\x1f" "d"},
         "abcd"},
        {"an option byte that looks like a key or an IAC",
         {iac + do_ + "y" + iac + will + iac + "q"}, "q"},
        {"IAC at a read's end, its command in the next",
         {"e" + iac, do_, "\x01" "w"}, "ew"},
        {"two-byte commands: NOP, GA, AYT, BRK, a stray SE",
         {iac + "\xf1" "a" + iac + "\xf9" "b" + iac + "\xf6" "c" + iac + "\xf3" "d" + iac + se + "e"},
         "abcde"},
        {"SB ... SE: the terminal type", {iac + sb + "\x18\x00" "ANSI" + iac + se + "x"}, "x"},
        {"SB with IAC IAC inside is one subnegotiation",
         {iac + sb + "\x1f" + iac + iac + "\x50" "y" + iac + se + "z"}, "z"},
        {"SB split over many reads, IAC SE cut in two",
         {iac, sb, "\x18\x00" "VT", "100" + iac, se, "k"}, "k"},
        {"SB broken off by another command: keys after it count",
         {iac + sb + "\x18" "junk" + iac + will + "\x01" "y"}, "y"},
        {"CR NUL is one Enter", {"\r" + bytes("\0") + "y"}, "\ry"},
        {"CR LF is one Enter", {"\r\ny"}, "\ry"},
        {"CR then NUL in the next read", {"\r", bytes("\0"), "y"}, "\ry"},
        {"CR then LF in the next read", {"\r", "\n", "y"}, "\ry"},
        {"CR CR: two Enters", {"\r\r\n"}, "\r\r"},
        {"CR alone, then a key", {"\ra"}, "\ra"},
        {"LF and NUL alone are keys", {bytes("\n\0")}, bytes("\n\0")},
        {"CR LF LF: the second LF is a key", {"\r\n\n"}, "\r\n"},
        {"CR then IAC IAC", {"\r" + iac + iac}, "\r\xff"},
        {"every other byte is a key", {bytes("\x00\x03\x1b\x7f\x80\xfe")},
         bytes("\x00\x03\x1b\x7f\x80\xfe")},
    };
    return cases;
}

// Runs one decoder over all the reads, so that what it remembers at the end of one read, such as
// an IAC or a CR, carries over into the next. For the reads "a IAC" and "IAC b" the keys are a,
// 255 and b.
std::string decode_reads(const std::vector<std::string>& reads)
{
    TelnetDecoder d;
    std::string keys;
    // Each read is copied, because the decoder writes the keys over the bytes it was given and the
    // table must stay as it is for the other cuts.
    for (std::string r : reads) {
        auto* p = reinterpret_cast<unsigned char*>(r.data());
        // decode returns how many keys it left at the front of the buffer, which may be none. The
        // append runs after it, so it takes the decoded bytes and not the raw ones.
        keys.append(r.data(), d.decode(p, r.size()));
    }
    return keys;
}

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, GivesTheKeysWhereverTheReadsAreCut)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode_reads(c.reads), c.keys) << "cut as given";
    // Joining the reads removes the row's own cuts; a fault that shows only in one of the three
    // runs points to state kept between reads.
    std::string whole;
    for (const auto& r : c.reads)
        whole += r;
    EXPECT_EQ(decode_reads({whole}), c.keys) << "one read";
    std::vector<std::string> single;
    // The count-and-character constructor makes a string of exactly one byte, even when that byte
    // is NUL.
    for (char b : whole)
        single.emplace_back(1, b);
    EXPECT_EQ(decode_reads(single), c.keys) << "a byte a read";
}

// GoogleTest allows only letters, digits and underscores in a test's name, so rows go by number
// here: case0 is the plain keys.
INSTANTIATE_TEST_SUITE_P(Cases, TelnetDecode, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct EncodeCase {
    std::string stream;
    std::string sent;
};

TEST(TelnetEncode, DoublesIacAndSendsALoneCrAsCrNul)
{
    // A CR goes out bare only when an LF follows it. In CR CR LF the first CR is followed by a CR
    // and gets a NUL, while the second already has its LF, so three bytes become four.
    const EncodeCase cases[] = {
        {"Command?  ", "Command?  "},
        {"\r\nline\r\n", "\r\nline\r\n"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff" "b", "a\xff\xff\xff\xff" "b"},
        {"\r", bytes("\r\0")},
        {"\rx", bytes("\r\0x")},
        {"\r\r\n", bytes("\r\0\r\n")},
        {"\n", "\n"},
        {bytes("\0\x1b[2J"), bytes("\0\x1b[2J")},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Room for the worst case, where each byte is sent as two, as with a lone 255 or a lone
        // CR. The resize then cuts the buffer to the length the encoder returned.
        std::string out(2 * c.stream.size(), '?');
        out.resize(telnet_encode(c.stream.data(), c.stream.size(), out.data()));
        EXPECT_EQ(out, c.sent) << ::testing::PrintToString(c.stream);
    }
}

// Sent and read back as a client reads it, every stream is itself.
TEST(TelnetEncode, AClientReadsBackEveryByteAsItWas)
{
    // In this run of all byte values CR is followed by 14 and so needs its NUL, which the client
    // must drop again.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // The added endings put a CR last in the stream, before another CR, before an LF and before
    // byte 0, where the client must tell a sent NUL from the one that pads a CR.
    for (const std::string& s : {all, all + "\r", "\r\r\n\xff\r" + all, std::string("\r\n")}) {
        std::string out(2 * s.size(), '?');
        out.resize(telnet_encode(s.data(), s.size(), out.data()));
        EXPECT_EQ(testing::as_telnet_client_reads(out), s);
    }
}

// A connected pair of sockets: the code under test gets fds[0] and the test plays the caller on
// fds[1]. Both are closed at the end of the scope.
struct Pair {
    int fds[2];
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~Pair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Nobody reads while this writes, as the tests have a single thread, so the bytes must fit in
    // the socket's buffer.
    void send(const std::string& s) { EXPECT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    std::string take()
    {
        ::shutdown(fds[1], SHUT_WR);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
};

// The console's key input: a read that holds only commands is no key, and
// the next read is waited for; the end of input still ends the keys.
TEST(TelnetKeys, CommandsAloneAreNoKeyAndTheEndStillEnds)
{
    Pair p;
    KeyInput keys(p.fds[0], false, true);
    // Inside the subnegotiation IAC IAC is data and only the IAC SE after it closes it, so this
    // write holds two keys, y and Enter.
    p.send(iac + do_ + "\x01" + iac + sb + "\x18" + iac + iac + iac + se + "y\r" + bytes("\0"));
    p.send(iac + will + "\x03");
    // CR LF is the second Enter and IAC IAC the key 255, after which the shut-down side gives the
    // end.
    p.send("\r\n" + iac + iac);
    ::shutdown(p.fds[1], SHUT_WR);
    EXPECT_EQ(keys.next(), 'y');
    EXPECT_EQ(keys.next(), '\r');
    EXPECT_EQ(keys.next(), '\r');
    EXPECT_EQ(keys.next(), 255);
    // Asked twice, so that the end is seen to last and not to be reported just once.
    EXPECT_EQ(keys.next(), -1);
    EXPECT_EQ(keys.next(), -1);
}

// Off telnet nothing is decoded: an IAC is the key 255.
TEST(TelnetKeys, WithoutTelnetEveryByteIsAKey)
{
    Pair p;
    KeyInput keys(p.fds[0], false);
    p.send(iac + do_ + "\r" + bytes("\0"));
    ::shutdown(p.fds[1], SHUT_WR);
    // The same bytes that telnet would take as a command and one Enter come through as four keys,
    // the NUL after the CR among them.
    for (int want : {255, 253, 13, 0, -1})
        EXPECT_EQ(keys.next(), want);
}

// Decoded keys no longer match the file's offsets: a telnet stream from a
// regular file is read a byte a read, and what the game left is still there.
TEST(TelnetKeys, FromARegularFileNothingIsReadAhead)
{
    testing::TempDir dir;
    testing::write_file(dir / "keys", "y\r" + bytes("\0") + iac + iac + "rest");
    const int fd = ::open((dir / "keys").c_str(), O_RDONLY);
    KeyInput keys(fd, true, true);
    EXPECT_FALSE(keys.reads_ahead());
    for (const int want : {int{'y'}, int{'\r'}, 255})
        EXPECT_EQ(keys.next(), want);
    keys.give_back();
    // The three keys used y, CR, NUL, IAC and IAC, which is five bytes, so the file stands at the
    // r of "rest" for whoever reads it next.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
    ::close(fd);
}

TEST(TelnetStream, TheGamesTextGoesOutByTelnetsRulesBufferedOrNot)
{
    for (const bool buffered : {true, false}) {
        Pair p;
        OutputStream out(p.fds[0], buffered, true);
        const std::string text = bytes("\nWelcome back, \xff\r.\n\r");
        // Two rules meet here: the LF becomes CR LF as on any connection, and then telnet doubles
        // the 255 and puts a NUL after a CR that has no LF. The last CR has nothing after it and
        // gets its NUL as well.
        out.put(text.data(), text.size());
        out.flush();
        ::shutdown(p.fds[0], SHUT_WR);
        std::string got;
        char buf[256];
        ssize_t n;
        while ((n = ::read(p.fds[1], buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        EXPECT_EQ(got, bytes("\r\nWelcome back, \xff\xff\r\0.\r\n\r\0")) << buffered;
    }
}

// A long text crosses the stream's pieces: no CR LF is cut into CR NUL LF.
TEST(TelnetStream, ALongTextKeepsEveryCrLf)
{
    Pair p;
    OutputStream out(p.fds[0], true, true);
    // An LF at every seventh place makes 429 of them in 3000 characters, so 3429 bytes should
    // arrive.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 7 == 0) ? "\n" : "x";
    out.put(text.data(), text.size());
    out.flush();
    ::shutdown(p.fds[0], SHUT_WR);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(p.fds[1], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    std::string want;
    for (char c : text)
        want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vantrellis
