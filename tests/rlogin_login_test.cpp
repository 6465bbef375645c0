// The rlogin handshake as the boards send it: its fields, the board's tag,
// the caller's name, and where the handshake ends in a stream of bytes.
#include "drops/chain_writer.h"
#include "door/door_file.h"
#include "launch/rlogin_login.h"
#include "support/rlogin_caller.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrellis {
namespace {

using testing::bytes;
using testing::rlogin_handshake;

// Runs a finished handshake through splitting and judging, so a fault in the result comes from the
// fields' content and not from bytes still missing. EXPECT and not ASSERT, because gtest's fatal
// assertions need a function that returns void.
LoginResult login_of(const std::string& bytes)
{
    EXPECT_TRUE(handshake_state(bytes).complete) << bytes;
    return caller_from_login(split_login(bytes));
}

// One handshake and what must come of it. tag, name and okansi are compared only when fault is
// none; in the other rows they are fillers.
struct LoginCase {
    const char* what;
    std::string bytes;
    LoginFault fault;
    const char* tag;
    std::string name;
    int okansi;
};

TEST(RloginLogin, EachBoardsFormGivesItsTagAndCallerAndEveryOtherIsTurnedAway)
{
    // With the 3 bytes of "[B]", 124 more make a server field of exactly 127, so all three fields
    // of that row sit at the limit. The fields pass, and the name alone is then cut from 124 bytes
    // to 80.
    const std::string f127(127, 'c');
    // A field in these literals must not begin with a digit from 0 to 7, since "\0" followed by
    // one is read as a longer octal escape. In the rows that pass, only DUMB and PETSCII give
    // okansi 0; a bare "/" still gives 1.
    const LoginCase cases[] = {
        {"the form every board can send", bytes("\0zed\0[BRD]Zed Kappa\0ansi/38400\0"),
         LoginFault::none, "BRD", "Zed Kappa", 1},
        {"Synchronet with -s \"[TAG]%A\"", bytes("\0Zed Kappa\0[SYNC]Zed Kappa\0ANSI/115200\0"),
         LoginFault::none, "SYNC", "Zed Kappa", 1},
        {"Synchronet, a DUMB terminal", bytes("\0Zed\0[SYNC]Zed\0DUMB/38400\0"), LoginFault::none,
         "SYNC", "Zed", 0},
        {"Synchronet, a PETSCII terminal", bytes("\0Zed\0[SYNC]Zed\0PETSCII/38400\0"),
         LoginFault::none, "SYNC", "Zed", 0},
        {"ENiGMA, the DoorParty module", bytes("\0zed\0[ENIG]zed\0ansi\0"), LoginFault::none, "ENIG",
         "zed", 1},
        {"ENiGMA, the plain rlogin module (no terminal type)", bytes("\0zed\0[ENIG]zed\0/\0"),
         LoginFault::none, "ENIG", "zed", 1},
        {"Debian's rlogin client", bytes("\0root\0[WWIV]Zed Kappa\0xterm-256color/38400\0"),
         LoginFault::none, "WWIV", "Zed Kappa", 1},
        {"a tag of 16", bytes("\0z\0[abcdefghij123456]z\0ansi\0"), LoginFault::none,
         "abcdefghij123456", "z", 1},
        {"blanks kept around the name", bytes("\0z\0[B] Zed \0ansi\0"), LoginFault::none, "B",
         " Zed ", 1},
        {"a CR ends the name", bytes("\0z\0[B]Zed\rKappa\0ansi\0"), LoginFault::none, "B", "Zed", 1},
        {"fields at their limit, the name cut to 80",
         rlogin_handshake(f127, "[B]" + std::string(124, 'n'), f127), LoginFault::none, "B",
         std::string(80, 'n'), 1},
        {"Synchronet's default: no tag", bytes("\0zed\0Zed Kappa\0ANSI/38400\0"), LoginFault::no_tag,
         "", "", 0},
        {"a tag in the client field only", bytes("\0[BRD]zed\0Zed\0ansi\0"), LoginFault::no_tag, "",
         "", 0},
        {"an empty client field", bytes("\0\0[B]Zed\0ansi\0"), LoginFault::empty_field, "", "", 0},
        {"an empty server field", bytes("\0zed\0\0ansi\0"), LoginFault::empty_field, "", "", 0},
        {"an empty terminal field", bytes("\0zed\0[B]Zed\0\0"), LoginFault::empty_field, "", "", 0},
        {"an empty tag", bytes("\0z\0[]Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag of 17", bytes("\0z\0[abcdefghij1234567]z\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag without its end", bytes("\0z\0[BRD Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag that climbs", bytes("\0z\0[../BRD]Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag that is a path", bytes("\0z\0[/etc]Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag that is the root itself", bytes("\0z\0[.]Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag that is the root's parent", bytes("\0z\0[..]Zed\0ansi\0"), LoginFault::bad_tag, "", "",
         0},
        {"a tag with a slash inside", bytes("\0z\0[B/node1]Zed\0ansi\0"), LoginFault::bad_tag, "", "",
         0},
        {"a tag with a blank", bytes("\0z\0[B B]Zed\0ansi\0"), LoginFault::bad_tag, "", "", 0},
        {"a tag with a byte above 127", bytes("\0z\0[B\xc3\xa9]Zed\0ansi\0"), LoginFault::bad_tag, "",
         "", 0},
        {"no name after the tag", bytes("\0z\0[B]\0ansi\0"), LoginFault::no_name, "", "", 0},
        {"a name that is only a line end", bytes("\0z\0[B]\r\nZed\0ansi\0"), LoginFault::no_name, "", "",
         0},
    };
    for (const LoginCase& c : cases) {
        const LoginResult r = login_of(c.bytes);
        EXPECT_EQ(r.fault, c.fault) << c.what;
        // A fault and a caller exclude each other, so this branch leaves before the caller is
        // dereferenced below. It also holds each fault met here to a text that isn't empty.
        if (c.fault != LoginFault::none) {
            EXPECT_FALSE(r.caller) << c.what;
            EXPECT_STRNE(fault_text(r.fault), "") << c.what;
            continue;
        }
        // Fatal, as the next lines dereference the caller; a failure here ends the whole test,
        // later rows included.
        ASSERT_TRUE(r.caller) << c.what;
        EXPECT_EQ(r.caller->tag, c.tag) << c.what;
        EXPECT_EQ(std::string(r.caller->values.name), c.name) << c.what;
        EXPECT_EQ(r.caller->values.okansi, c.okansi) << c.what;
    }
}

// These rows ask handshake_state directly, as login_of expects a complete handshake. The length
// fault doesn't depend on the field's end: the client row has no closing NUL, the server and
// terminal rows have one.
TEST(RloginLogin, FieldsPastTheirLimitOrNotRloginAreFaultsBeforeTheEnd)
{
    const std::string f128(128, 'c');
    const std::string f127(127, 'c');
    struct Case {
        const char* what;
        std::string bytes;
        LoginFault fault;
    } cases[] = {
        {"a client field of 128, unended", std::string(1, '\0') + f128, LoginFault::field_too_long},
        {"a server field of 128", std::string(1, '\0') + "z" + '\0' + f128 + '\0', LoginFault::field_too_long},
        {"a terminal field of 128", rlogin_handshake("z", "[B]z", f128), LoginFault::field_too_long},
        {"a first byte that is not NUL (a telnet client)", "\xff\xfb\x18", LoginFault::not_rlogin},
        {"a line typed by a person", "zed\r\n", LoginFault::not_rlogin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handshake_state(c.bytes).fault, c.fault) << c.what;
    // At the limit, and unfinished: still to come.
    const HandshakeState at = handshake_state(std::string(1, '\0') + f127);
    // The leading NUL and 127 bytes are in. A NUL next would close the client field; any other
    // byte would make it 128 long, the fault of the first row.
    EXPECT_FALSE(at.complete);
    EXPECT_EQ(at.fault, LoginFault::none);
}

TEST(RloginLogin, TheHandshakeEndsAtItsLastNulHoweverTheReadsCutIt)
{
    // 31 bytes: the leading NUL, then 3, 14 and 10 bytes of fields, each with its closing NUL.
    const std::string hs = bytes("\0zed\0[BRD]Zed Kappa\0ansi/38400\0");
    const std::string keys = bytes("y\0q");  // keys after it, a NUL among them
    const std::string stream = hs + keys;
    // Pieces of 1 stop exactly at the end. Pieces of 7 bring 28 bytes in four reads, then a last
    // read of 6, of which 3 are the handshake's and 3 are keys. A piece of 64 brings the whole
    // stream at once.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        std::string seen;
        std::size_t offered = 0;
        while (offered < stream.size() && !handshake_state(seen).complete) {
            const std::string more = stream.substr(offered, piece);
            const std::size_t part = handshake_part(seen, more);
            ASSERT_GT(part, 0u);
            seen += more.substr(0, part);
            // Steps over the whole piece, not just the part kept. A part cut short before the
            // handshake's end would therefore leave a gap in seen, which the comparison with hs
            // catches.
            offered += more.size();
            EXPECT_EQ(handshake_state(seen).fault, LoginFault::none);
        }
        EXPECT_EQ(seen, hs) << "pieces of " << piece;
    }
    // Never more than a whole handshake's worth, whatever is offered.
    EXPECT_EQ(handshake_part("", std::string(1000, 'x')), handshake_limit);
}

// A drop file's rules for a name: its bytes unchanged, cut at a CR or an
// LF (NUL ends a field and never reaches it); the game reads back what the
// chain.txt says.
TEST(RloginLogin, EveryByteInANameReachesTheGameAsADropFileWouldGiveIt)
{
    // Starts at 1 because a 0 would close the server field inside the name.
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // The A keeps the name from being empty when the byte cuts it, which would be a no_name
        // fault; the Z shows whether anything after the byte survived. At 93 the field is
        // "[B]A]Z", which passes only if the tag ends at the first bracket.
        const std::string name = std::string("A") + byte + "Z";
        const LoginResult r = login_of(rlogin_handshake("z", "[B]" + name, "ansi"));
        ASSERT_TRUE(r.caller) << b;
        // The name goes out as chain.txt text and back in through the door file parser, so a byte
        // changed by either side shows up as a mismatch.
        const std::string chain = chain_text(r.caller->values);
        CallerValues read;
        parse_door_info(reinterpret_cast<const unsigned char*>(chain.data()), chain.size(), read);
        // Byte 9 must come back as "A\tZ", while 10 and 13 leave just "A".
        const std::string expected = byte == '\r' || byte == '\n' ? "A" : name;
        EXPECT_EQ(std::string(read.name), expected) << "byte " << b;
    }
}

}  // namespace
}  // namespace vantrellis
