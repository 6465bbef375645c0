// The command loop in process: what each kind of outcome shows.
#include "mansion/map.h"
#include "mansion/walk.h"
#include "support/board.h"
#include "support/script_console.h"

#include <gtest/gtest.h>

namespace vantrellis {
namespace {

using testing::ScriptConsole;

const std::string prompt = "Command?  ";
std::string at(Room r) { return std::string(room_info(r).header) + prompt; }
const std::string blocked = "\nYou can't go that way!\n";
const std::string help_text =
    "\nGame Commands:\nN North\nS South\nE East\nW West\n? Help\nU Up\nD Down\nQ Quit\n";
const std::string doors =
    "\n\nThere are two doors, left to the dining room, right to the greenhouse.\n"
    "Which door? (L or R)  ";

struct WalkCase {
    const char* what;
    std::string keys;
    std::string shown;
    Ending ending;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, ShowsExactly)
{
    const auto& c = GetParam();
    ScriptConsole con(c.keys);
    signed char cho = 0;
    EXPECT_EQ(play(con, cho), c.ending);
    EXPECT_EQ(con.shown, c.shown);
}

using R = Room;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Walk,
    ::testing::Values(
        WalkCase{"first screen, then q quits with nothing more", "q", at(R::entrance), Ending::quit},
        WalkCase{"blocked then message at the front door", "SQ",
                 at(R::entrance) + blocked + "A locked door blocks your exit.\n" + at(R::entrance),
                 Ending::quit},
        WalkCase{"moves show nothing but the new room", "nuQ",
                 at(R::entrance) + at(R::stairs) + at(R::landing), Ending::quit},
        WalkCase{"already down, already up, landing blocked", "NDUUNSEWdSQ",
                 at(R::entrance) + at(R::stairs) + "\nYou are already down.\n" + at(R::stairs) +
                     at(R::landing) + "\nYou are already up!\n" + at(R::landing) + blocked +
                     at(R::landing) + blocked + at(R::landing) + blocked + at(R::landing) +
                     blocked + at(R::landing) + at(R::stairs) + at(R::entrance),
                 Ending::quit},
        WalkCase{"U and D elsewhere, and keys that are no command, show nothing",
                 testing::bytes("ud x5 \r\x1b\x80\xff") + std::string(1, '\0') + "Q",
                 at(R::entrance) + at(R::entrance) + at(R::entrance) + at(R::entrance) +
                     at(R::entrance) + at(R::entrance) + at(R::entrance) + at(R::entrance) +
                     at(R::entrance) + at(R::entrance) + at(R::entrance) + at(R::entrance),
                 Ending::quit},
        WalkCase{"help in a room, then the same room", "e?Q",
                 at(R::entrance) + at(R::ballroom) + help_text + at(R::ballroom), Ending::quit},
        WalkCase{"shared barred windows message", "esEwwsQ",
                 at(R::entrance) + at(R::ballroom) + "\nThere are only barred windows here.\n" +
                     at(R::ballroom) + "\nThere are only barred windows here.\n" +
                     at(R::ballroom) + at(R::entrance) + at(R::living) +
                     "\nThere are only barred windows here.\n" + at(R::living),
                 Ending::quit},
        WalkCase{"door L to the dining hall, door r to the greenhouse", "wnnSLnsr" "Q",
                 at(R::entrance) + at(R::living) + at(R::dining) + at(R::backpat) + doors +
                     at(R::dining) + at(R::backpat) + doors + at(R::green),
                 Ending::quit},
        WalkCase{"door choice: Q and ? and other keys stay on the back patio", "wnnSqS?SxQ",
                 at(R::entrance) + at(R::living) + at(R::dining) + at(R::backpat) + doors +
                     at(R::backpat) + doors + at(R::backpat) + doors + at(R::backpat),
                 Ending::quit},
        WalkCase{"input ends at the command prompt", "e", at(R::entrance) + at(R::ballroom),
                 Ending::hangup},
        WalkCase{"input ends at the door prompt", "wnnS",
                 at(R::entrance) + at(R::living) + at(R::dining) + at(R::backpat) + doors,
                 Ending::hangup}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WalkLoop, CurrentRoomAfterEveryKeyMatchesTheTable)
{
    // A long pseudo-random walk, checked step by step against the table.
    std::string keys;
    unsigned seed = 12345;
    const char pool[] = "NSEWUDnsewud?LRx";
    for (int i = 0; i < 50000; ++i) {
        seed = seed * 1103515245u + 12345u;
        keys += pool[(seed >> 16) % (sizeof pool - 1)];
    }
    ScriptConsole con(keys + "Q");
    signed char cho = 0;
    ASSERT_EQ(play(con, cho), Ending::quit);

    std::string want;
    Room room = Room::entrance;
    bool choosing = false;
    for (char k : keys + "Q") {
        const signed char key = upcase(k);
        if (choosing) {
            choosing = false;
            room = key == 'L' ? Room::dining : key == 'R' ? Room::green : Room::backpat;
            want += at(room);
            continue;
        }
        if (key == 'Q')
            break;
        if (key == '?')
            want += help_text;
        const int dir = direction_index(key);
        if (dir >= 0) {
            const Exit& e = room_info(room).exits[static_cast<std::size_t>(dir)];
            if (e.kind == Outcome::move)
                room = e.to;
            if (e.kind == Outcome::blocked || e.kind == Outcome::blocked_message)
                want += blocked;
            if (e.kind == Outcome::message || e.kind == Outcome::blocked_message)
                want += std::string(room_messages[e.message]) + "\n";
            if (e.kind == Outcome::door_choice) {
                want += doors;
                choosing = true;
                continue;
            }
        }
        want += at(room);
    }
    EXPECT_EQ(con.shown, at(Room::entrance) + want);
    EXPECT_EQ(con.keys_read, keys.size() + 1);
}

TEST(WalkLoop, LastKeyIsKeptFolded)
{
    ScriptConsole con("wnnSl");
    signed char cho = 0;
    play(con, cho);
    EXPECT_EQ(cho, 'L');
}

}  // namespace
}  // namespace vantrellis
