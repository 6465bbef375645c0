// The command loop in process: what each kind of outcome shows.
#include "mansion/walk.h"
#include "support/board.h"
#include "support/script_console.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vantrellis {
namespace {

using testing::ScriptConsole;

// What a caller sees in each room: its header, then the prompt.
const std::string prompt = "Command?  ";
// Each room string opens with two newlines and ends with the prompt, so a walk's expected output
// is plain concatenation: "nuQ" gives entrance + stairs + landing. The keys themselves do not
// appear in it. These strings are built from prompt at start-up, so prompt has to stay defined
// above them.
const std::string entrance = "\n\nYou are in the Entrance Hall\n" + prompt;
const std::string ballroom = "\n\nYou are in the ballroom\n" + prompt;
const std::string stairs = "\n\nYou are at the bottom of a staircase.\n" + prompt;
const std::string living = "\n\nYou are in the living room.\n" + prompt;
const std::string patio = "\n\nYou are outside on the patio.\n" + prompt;
const std::string landing = "\n\nYou are on the landing at the top of the stairs.\n" + prompt;
const std::string dining = "\n\nYou are in the vast dining hall.\n" + prompt;
const std::string study = "\n\nYou are in the study.\n" + prompt;
const std::string green = "\n\nYou are now in the greenhouse.\n" + prompt;
const std::string kitchen = "\n\nYou are in the kitchen.\n" + prompt;
const std::string drive = "\n\nYou are on the driveway.\n" + prompt;
const std::string bath = "\n\nYou are in the bathroom.\n" + prompt;
const std::string pantry = "\n\nYou are in the pantry.\n" + prompt;
const std::string backpat = "\n\nYou are on the back patio.\n" + prompt;

// A refusal carries no prompt, because the loop shows the room again after it. Expected text is
// therefore always the message followed by the full room string.
const std::string blocked = "\nYou can't go that way!\n";
const std::string barred = "\nThere are only barred windows here.\n";
const std::string help_text =
    "\nGame Commands:\nN North\nS South\nE East\nW West\n? Help\nU Up\nD Down\nQ Quit\n";
// This ends in its own question in place of the command prompt. The next key is taken as the
// answer to it, so even Q or ? here just leads back to the back patio.
const std::string doors =
    "\n\nThere are two doors, left to the dining room, right to the greenhouse.\n"
    "Which door? (L or R)  ";

// One row of the table test. The test's name is made from keys, not from what, and names within a
// suite must differ, so no two rows may use the same keys.
struct WalkCase {
    const char* what;
    // A std::string rather than a C string, because one row has a zero byte in the middle of its
    // keys.
    std::string keys;
    std::string shown;
    // Expect quit when a Q is read at a command prompt, and hangup when the keys run out first, at
    // either kind of prompt.
    Ending ending;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

// A case's name: the keys walked, letters and digits as they are and any
// other byte as _HH, so that a failure says what was walked.
std::string walked(const std::string& keys)
{
    // Test names may hold only letters, digits and underscores, hence the escaping. An underscore
    // in the keys is escaped too, as _5F, so different keys cannot give the same name.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char k : keys) {
        // Passing a negative char to isalnum is undefined, and bytes such as 0x80 and 0xff are
        // negative where char is signed.
        const auto b = static_cast<unsigned char>(k);
        // The 0x80 bound keeps out bytes that some locales count as letters.
        if (std::isalnum(b) != 0 && b < 0x80) {
            name += k;
        } else {
            name += '_';
            // High four bits first, then the low four: '?' is 0x3F, so "e?Q" becomes e_3FQ.
            name += hex[b >> 4];
            name += hex[b & 15];
        }
    }
    return name;
}

TEST_P(Walk, ShowsExactly)
{
    const auto& c = GetParam();
    ScriptConsole con(c.keys);
    signed char cho = 0;
    // play has to run before shown is compared. EXPECT rather than ASSERT lets a wrong ending
    // still be followed by the comparison of the text.
    EXPECT_EQ(play(con, cho), c.ending);
    EXPECT_EQ(con.shown, c.shown);
}

// Every expected text starts with the entrance, shown before any key is read. In the row of
// ignored keys, eleven keys before the Q each show the room once more, which makes twelve
// entrances in all.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Walk,
    ::testing::Values(
        WalkCase{"first screen, then q quits with nothing more", "q", entrance, Ending::quit},
        WalkCase{"blocked then message at the front door", "SQ",
                 entrance + blocked + "A locked door blocks your exit.\n" + entrance,
                 Ending::quit},
        WalkCase{"moves show nothing but the new room", "nuQ",
                 entrance + stairs + landing, Ending::quit},
        WalkCase{"already down, already up, landing blocked", "NDUUNSEWdSQ",
                 entrance + stairs + "\nYou are already down.\n" + stairs +
                     landing + "\nYou are already up!\n" + landing + blocked +
                     landing + blocked + landing + blocked + landing +
                     blocked + landing + stairs + entrance,
                 Ending::quit},
        WalkCase{"U and D elsewhere, and keys that are no command, show nothing",
                 testing::bytes("ud x5 \r\x1b\x80\xff") + std::string(1, '\0') + "Q",
                 entrance + entrance + entrance + entrance +
                     entrance + entrance + entrance + entrance +
                     entrance + entrance + entrance + entrance,
                 Ending::quit},
        WalkCase{"help in a room, then the same room", "e?Q",
                 entrance + ballroom + help_text + ballroom, Ending::quit},
        WalkCase{"shared barred windows message", "esEwwsQ",
                 entrance + ballroom + "\nThere are only barred windows here.\n" +
                     ballroom + "\nThere are only barred windows here.\n" +
                     ballroom + entrance + living +
                     "\nThere are only barred windows here.\n" + living,
                 Ending::quit},
        WalkCase{"door L to the dining hall, door r to the greenhouse", "wnnSLnsr" "Q",
                 entrance + living + dining + backpat + doors +
                     dining + backpat + doors + green,
                 Ending::quit},
        WalkCase{"door choice: Q and ? and other keys stay on the back patio", "wnnSqS?SxQ",
                 entrance + living + dining + backpat + doors +
                     backpat + doors + backpat + doors + backpat,
                 Ending::quit},
        WalkCase{"input ends at the command prompt", "e", entrance + ballroom,
                 Ending::hangup},
        WalkCase{"input ends at the door prompt", "wnnS",
                 entrance + living + dining + backpat + doors,
                 Ending::hangup}),
    [](const auto& info) { return walked(info.param.keys); });

// The table is a closed walk: each row's key is pressed in the room where the row before it ended,
// and the last row returns to the entrance. A row added or removed must keep that chain whole, or
// every later row is checked against the wrong room.
TEST(WalkLoop, ATourOfEveryExitOfEveryRoomAgainAndAgain)
{
    // Each of the six direction keys in each of the fourteen rooms, and
    // back, from the entrance to the entrance: what each key shows.
    const struct {
        const char* keys;
        // Only what this key adds to the output, so a refused move lists the message and then the
        // same room again.
        std::string shown;
    } tour[] = {
        {"?", help_text + entrance}, {"x", entrance}, {"u", entrance}, {"d", entrance},
        {"s", blocked + "A locked door blocks your exit.\n" + entrance},
        {"n", stairs}, {"n", blocked + stairs}, {"e", blocked + stairs}, {"w", blocked + stairs},
        {"d", "\nYou are already down.\n" + stairs},
        {"u", landing}, {"n", blocked + landing}, {"s", blocked + landing},
        {"e", blocked + landing}, {"w", blocked + landing},
        {"u", "\nYou are already up!\n" + landing},
        {"d", stairs}, {"s", entrance},
        {"e", ballroom}, {"s", barred + ballroom}, {"e", barred + ballroom}, {"u", ballroom},
        {"d", ballroom},
        {"n", patio}, {"n", "\nA huge wall of shrubbery blocks your way!\n" + patio},
        {"e", "\nYou wouldn't survive the drop off the patio.\n" + patio},
        {"w", "\nYou can't walk through the side of the house!\n" + patio}, {"u", patio},
        {"d", patio},
        {"s", ballroom}, {"w", entrance},
        {"w", living}, {"s", barred + living}, {"u", living}, {"d", living},
        {"w", study}, {"s", blocked + study}, {"w", blocked + study}, {"u", study}, {"d", study},
        {"n", green}, {"e", blocked + green}, {"w", blocked + green}, {"u", green}, {"d", green},
        {"s", study}, {"e", living},
        {"n", dining}, {"w", blocked + dining}, {"u", dining}, {"d", dining},
        {"e", kitchen}, {"u", kitchen}, {"d", kitchen},
        {"n", drive}, {"n", "\nA huge iron fence blocks your way.\n" + drive},
        {"e", "\nA huge locked gate blocks your way.\n" + drive},
        {"w", "\nYou can't get through the bushes.\n" + drive}, {"u", drive}, {"d", drive},
        {"s", kitchen},
        {"s", bath}, {"s", "\nYou see the toilet.\n" + bath},
        {"e", "\nYou see yourself in the mirror.\n" + bath},
        {"w", "\nOoo! See the pretty wallpaper!\n" + bath}, {"u", bath}, {"d", bath},
        {"n", kitchen},
        {"e", pantry}, {"n", blocked + pantry}, {"s", blocked + pantry}, {"e", blocked + pantry},
        {"u", pantry}, {"d", pantry}, {"w", kitchen},
        {"w", dining},
        {"n", backpat}, {"n", blocked + backpat},
        {"e", "\nThere are bushes in your way.\n" + backpat},
        {"w", "\nThere are bushes in your way.\n" + backpat}, {"u", backpat}, {"d", backpat},
        {"s", doors}, {"x", backpat},
        {"s", doors}, {"r", green}, {"n", backpat},
        {"s", doors}, {"l", dining},
        {"s", living}, {"e", entrance},
    };
    std::string keys;
    for (const auto& step : tour)
        keys += step.keys;
    // In either letter case, and many times over as on a long call.
    constexpr int tours = 500;
    // Even tours use the keys as written in the table and odd tours their upper case, so "?xud" is
    // followed
    std::string walk;
    for (int i = 0; i < tours; ++i) {
        // toupper leaves '?' unchanged, so that key is the same in both kinds of tour.
        for (const char k : keys)
            walk += i % 2 == 0 ? k : static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
    }
    // The Q can end the walk because the tour finishes in a room; at the door question it would be
    // taken as an answer.
    ScriptConsole con(walk + "Q");
    signed char cho = 0;
    ASSERT_EQ(play(con, cho), Ending::quit);
    // The extra one is the final Q. Equality shows that no key was skipped and none was asked for
    // after quitting.
    EXPECT_EQ(con.keys_read, walk.size() + 1);

    // The first screen answers no key and so has no row in the table; it is checked here and
    // stepped over before the rows are matched.
    ASSERT_TRUE(con.shown.starts_with(entrance));
    std::size_t at = entrance.size();
    for (int i = 0; i < tours; ++i) {
        // Started afresh for each tour, so a failure names the keys pressed since the last return
        // to the entrance.
        std::string so_far;
        for (const auto& step : tour) {
            so_far += step.keys;
            // Stopping at the first mismatch matters: later offsets would be meaningless. It also
            // keeps substr in range, since at moves on only after a full match and so never passes
            // the end of the text.
            ASSERT_EQ(con.shown.substr(at, step.shown.size()), step.shown)
                << "tour " << i << " after " << so_far;
            at += step.shown.size();
        }
    }
    // Nothing may be left over after the last row, which also proves that the closing Q shows
    // nothing.
    EXPECT_EQ(at, con.shown.size());
}

// The caller's cho holds the last key read, in upper case, after play returns.
TEST(WalkLoop, LastKeyIsKeptFolded)
{
    // The keys reach the door question with S and answer it with a lower-case l. Input then ends
    // at the next prompt, so the check also shows that a hangup leaves the last key in place.
    ScriptConsole con("wnnSl");
    signed char cho = 0;
    play(con, cho);
    EXPECT_EQ(cho, 'L');
}

}  // namespace
}  // namespace vantrellis
