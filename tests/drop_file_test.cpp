// Other boards' drop files to the caller values of a chain.txt.
#include "drops/chain_writer.h"
#include "door/door_file.h"
#include "drops/drop_choice.h"
#include "drops/drop_file.h"
#include "support/board.h"
#include "support/drop_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vantrellis {
namespace {

using testing::read_file;

// A fixed day of the call, so that ages worked out from birth dates stay the same whenever the
// tests run.
const Date today{2026, 12, 22};

std::string fixture(const std::string& name)
{
    return read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/tests/drop-files/" + name);
}

// Each board's files as it writes them: the name the player file knows,
// the ANSI flag, the time left and the age.

CallerValues read_as(DropKind kind, const std::string& bytes)
{
    // Only read_door_sys() takes the day, for the age it works out from a birth date. A chain file
    // leaves the switch and goes through parse_door_info(), so what chain_text() writes is checked
    // against the parser of the door file itself.
    switch (kind) {
    case DropKind::door32:
        return read_door32(bytes);
    case DropKind::door_sys:
        return read_door_sys(bytes, today);
    case DropKind::dorinfo:
        return read_dorinfo(bytes);
    case DropKind::chain:
        break;
    }
    CallerValues v;
    parse_door_info(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), v);
    return v;
}

TEST(DropFiles, EachBoardsFileGivesTheCallerAsThePlayerFileKnowsThem)
{
    for (const testing::DropFixture& b : testing::drop_fixtures) {
        // The same expectations are checked twice, here on the values from the board's file and
        // below on what is left after chain_text() and the parser. A failure in the second round
        // alone points to the chain.txt.
        const CallerValues v = read_as(b.kind, fixture(b.file));
        EXPECT_STREQ(v.name, b.name) << b.file;
        EXPECT_EQ(v.okansi, b.okansi) << b.file;
        EXPECT_EQ(v.timeallowed, b.seconds) << b.file;
        EXPECT_EQ(v.age, b.age) << b.file;
        // And the same again through the chain.txt the launcher writes.
        const CallerValues back = read_as(DropKind::chain, chain_text(v));
        EXPECT_STREQ(back.name, b.name) << b.file;
        EXPECT_EQ(back.okansi, b.okansi) << b.file;
        EXPECT_EQ(back.timeallowed, b.seconds) << b.file;
        EXPECT_EQ(back.age, b.age) << b.file;
    }
}

// DOOR.SYS lines: 10 the name, 18 seconds, 19 minutes, 20 graphics, 36
// the alias.  Unset lines are empty.
std::string door_sys(std::vector<std::pair<int, std::string>> set, const std::string& end = "\n")
{
    std::vector<std::string> lines(52);
    for (auto& [n, v] : set)
        lines[static_cast<std::size_t>(n - 1)] = v;
    std::string out;
    for (const auto& l : lines)
        out += l + end;
    return out;
}

TEST(DropFiles, DoorSysNameIsTheAliasUnlessItIsTheNameCutShort)
{
    // The alias counts as a cut name only when it is the first 8 characters of a longer name, byte
    // for byte. "Zed Kapp" is such a piece of "Zed Kappa" and gives the full name; "Zed Kap", with
    // 7, stands as an alias.
    const struct {
        const char* full;
        const char* alias;
        const char* want;
    } cases[] = {
        {"Zed Kappa", "Zed Kapp", "Zed Kappa"},   // Synchronet's 8-character handle
        {"Zed Kappa", "Zed Kap", "Zed Kap"},      // a shorter alias is the alias
        {"Zed Kappa", "ZED KAPP", "ZED KAPP"},    // letter case counts
        {"Zed", "Zed", "Zed"},
        {"Zed Kappa", "", "Zed Kappa"},           // no alias: the name
        {"ZED KAPPA SMITH", "ZED", "ZED"},        // WWIV: the alias
    };
    for (const auto& c : cases) {
        const CallerValues v = read_door_sys(door_sys({{10, c.full}, {36, c.alias}}), today);
        EXPECT_STREQ(v.name, c.want) << c.full << " / " << c.alias;
    }
}

TEST(DropFiles, TimesLeftAreSecondsWhateverTheirZerosAndSize)
{
    const struct {
        DropKind kind;
        std::string file;
        double seconds;
    } cases[] = {
        {DropKind::door_sys, door_sys({{18, "08"}, {19, "1"}}), 8},
        {DropKind::door_sys, door_sys({{18, ""}, {19, "08"}}), 480},  // no seconds: the minutes
        {DropKind::door_sys, door_sys({{18, "  0300"}, {19, "5"}}), 300},
        {DropKind::door_sys, door_sys({{18, "99999"}}), 99999},  // past 16 bits
        {DropKind::door_sys, door_sys({{18, "-5"}, {19, "2"}}), 120},  // no count of seconds
        {DropKind::door32, "0\n-1\n38400\nB\n1\nR\nA\n10\n08\n1\n1\n", 480},
        {DropKind::door32, "0\n-1\n38400\nB\n1\nR\nA\n10\n999\n1\n1\n", 59940},
        {DropKind::dorinfo, "B\nS\nO\nCOM0\n38400\n0\nA\nB\nX\n1\n10\n0090\n0\n", 5400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_as(c.kind, c.file).timeallowed, c.seconds) << c.file.substr(0, 40);
}

TEST(DropFiles, AgeFromTheBirthDateOnTheDayOfTheCall)
{
    // A two-digit year is the latest one that does not put the birth after the call: 12/01/26 is
    // 2026, age 0, but 12/23/26 must be 1926, age 99. A year counts only once the birthday has
    // come, so 02/29/00 is still 25 on 28 February 2026. Dashes, a month of 13 or a year of one or
    // three digits give 0.
    const struct {
        const char* birth;
        Date on;
        int age;
    } cases[] = {
        {"04/01/91", {2026, 12, 22}, 35},
        {"12/22/90", {2026, 12, 22}, 36},   // birthday today
        {"12/23/90", {2026, 12, 22}, 35},   // tomorrow
        {"02/29/00", {2026, 2, 28}, 25},
        {"12/01/26", {2026, 12, 22}, 0},    // born this year
        {"12/23/26", {2026, 12, 22}, 99},   // not yet this year: last century
        {"07/04/1950", {2026, 12, 22}, 76},
        {"00/00/00", {2026, 12, 22}, 0},    // no date written
        {"13/01/80", {2026, 12, 22}, 0},
        {"1/2/80", {2026, 12, 22}, 46},
        {"01-02-80", {2026, 12, 22}, 0},
        {"01/02/801", {2026, 12, 22}, 0},
        {"", {2026, 12, 22}, 0},
        {"01/02/1", {2026, 12, 22}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(age_on(c.birth, c.on), c.age) << c.birth;
}

TEST(DropFiles, DorinfoJoinsFirstNameAndTheRestAndTakesAnyGraphicsAsAnsi)
{
    // An empty second line must add no blank after the first name. Graphics 1 and 2 both come out
    // as okansi 1.
    const struct {
        const char* first;
        const char* rest;
        const char* graphics;
        const char* name;
        int okansi;
    } cases[] = {
        {"Quin", "Abernathy", "1", "Quin Abernathy", 1},
        {"Quin", "", "2", "Quin", 1},
        {"QUIN", "VAN DER BERG", "0", "QUIN VAN DER BERG", 0},
    };
    for (const auto& c : cases) {
        const std::string file = std::string("B\r\nS\r\nO\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n") +
                                 c.first + "\r\n" + c.rest + "\r\nX\r\n" + c.graphics +
                                 "\r\n10\r\n60\r\n-1\r\n";
        const CallerValues v = read_dorinfo(file);
        EXPECT_STREQ(v.name, c.name);
        EXPECT_EQ(v.okansi, c.okansi);
        // Of "38400 BAUD,N,8,1" only the leading number goes on.
        EXPECT_STREQ(v.curspeed, "38400");
    }
}

std::size_t count_of(const std::string& s, char c)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// Every value on its own CR LF line, whatever bytes the board wrote, and
// the whole within what the game reads, the ANSI flag and time included.
TEST(ChainWriter, OddAndLongTextsStayOnTheirLinesWithinTheGamesBytes)
{
    const std::string long_name(300, 'N');
    // None of these bytes ends a line or a text, so the name must come back unchanged.
    const std::string odd_bytes = std::string("A\x01\xff\x1a\x7f", 5);
    // A CR or a zero byte inside the name cuts it there: "Ann\rBob" gives "Ann". A CR let through
    // would end the line early and shift the values after it. The 300 N's are cut to 80, and
    // neither they nor the 900 digits may spoil the other values.
    const struct {
        std::string door32;
        std::string want_name;
    } cases[] = {
        {"2\n-1\n38400\nB\n1\n" + std::string(300, 'R') + "\n" + long_name + "\n10\n45\n1\n1\n",
         std::string(80, 'N')},
        {"2\n-1\n" + std::string(900, '9') + "\nB\n1\nR\nAnn\n10\n45\n1\n1\n", "Ann"},
        {"2\n-1\n38400\nB\n1\nR\nAnn\rBob\n10\n45\n1\n1\n", "Ann"},
        {testing::bytes("2\n-1\n38400\nB\n1\nR\nAnn\0Bob\n10\n45\n1\n1\n"), "Ann"},
        {"2\n-1\n38400\nB\n1\nR\n" + odd_bytes + "\n10\n45\n1\n1\n", odd_bytes},
    };
    for (const auto& c : cases) {
        const std::string chain = chain_text(read_door32(c.door32));
        // 21 of each means one CR LF for each of the 21 lines, with none brought in by a text.
        EXPECT_EQ(count_of(chain, '\r'), 21u);
        EXPECT_EQ(count_of(chain, '\n'), 21u);
        EXPECT_EQ(chain.find("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                             "\r\n\r\n\r\n\r\n\r\n\r\n"),
                  std::string::npos);
        // What lies past this limit is not read by the game, so a longer file would lose its last
        // lines.
        EXPECT_LE(chain.size(), door_read_limit);
        const CallerValues back = read_as(DropKind::chain, chain);
        EXPECT_EQ(std::string(back.name), c.want_name);
        EXPECT_EQ(back.okansi, 1);
        // The 45 minutes in the ninth line of the DOOR32.SYS, times 60.
        EXPECT_EQ(back.timeallowed, 2700);
        EXPECT_EQ(back.sl, 10);
    }
}

TEST(DropChoice, NamesInAnyCaseAndOnlyThoseNames)
{
    // DORINFO must be followed by exactly one digit: none, two or a letter give no kind. The whole
    // name has to match, so a backup such as chain.txt.bak is passed over.
    const struct {
        const char* name;
        std::optional<DropKind> kind;
    } cases[] = {
        {"CHAIN.TXT", DropKind::chain},     {"chain.txt", DropKind::chain},
        {"Door32.Sys", DropKind::door32},   {"DOOR.SYS", DropKind::door_sys},
        {"dorinfo1.def", DropKind::dorinfo}, {"DORINFO0.DEF", DropKind::dorinfo},
        {"DORINFO.DEF", std::nullopt},      {"DORINFO12.DEF", std::nullopt},
        {"DORINFOA.DEF", std::nullopt},     {"chain.txt.bak", std::nullopt},
        {"door32.sys~", std::nullopt},      {"PCBOARD.SYS", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drop_kind(c.name), c.kind) << c.name;
}

// The entries of a directory as the launcher lists them: only names that
// are a drop file's, each with its kind.
std::vector<DropEntry> listed(std::initializer_list<std::pair<std::string, std::int64_t>> files)
{
    std::vector<DropEntry> out;
    // Names without a kind are left out here, so an index from choose_drop() counts in the
    // filtered list, not in the list given.
    for (const auto& [name, mtime_ns] : files)
        if (const std::optional<DropKind> kind = drop_kind(name))
            out.push_back({name, *kind, mtime_ns});
    return out;
}

TEST(DropChoice, TheNewestCallsFileAndAmongOneCallsTheRichest)
{
    // Nanoseconds in a second. With it, now is 1.8 * 10^18, which a signed 64-bit integer holds,
    // its limit being about 9.2 * 10^18.
    constexpr std::int64_t s = 1'000'000'000;
    const std::int64_t now = 1'800'000'000 * s;
    // Files written close to the newest one are taken as one call's, and among them kind decides
    // before time: chain.txt wins though it is the oldest of WWIV's, and door32.sys though 1.5
    // seconds older than the newest. Three seconds are too far apart, so there the newer file
    // wins. On equal times "CHAIN.TXT" sorts before "chain.txt", as capitals have the lower codes.
    const struct {
        const char* what;
        std::vector<DropEntry> entries;
        std::optional<std::string> want;
    } cases[] = {
        {"stale CHAIN.TXT beside a fresh DOOR32.SYS",
         listed({{"CHAIN.TXT", now - 86400 * s}, {"DOOR32.SYS", now}}), "DOOR32.SYS"},
        {"stale DOOR32.SYS beside a fresh chain.txt",
         listed({{"door32.sys", now - 60 * s}, {"chain.txt", now}}), "chain.txt"},
        {"WWIV writes all of them at once",
         listed({{"chain.txt", now}, {"door32.sys", now + 1000}, {"door.sys", now + 2000},
                 {"dorinfo1.def", now + 3000}, {"pcboard.sys", now + 4000}}),
         "chain.txt"},
        {"Magicka's three, the clock ticking between them",
         listed({{"dorinfo1.def", now + s}, {"door.sys", now}, {"door32.sys", now - s / 2}}),
         "door32.sys"},
        {"a DOOR.SYS three seconds older than the DORINFO is another call's",
         listed({{"DOOR.SYS", now - 3 * s}, {"DORINFO1.DEF", now}}), "DORINFO1.DEF"},
        {"two names for one kind: the newer",
         listed({{"CHAIN.TXT", now}, {"chain.txt", now - s}}), "CHAIN.TXT"},
        {"two names for one kind at one time: the smaller name",
         listed({{"chain.txt", now}, {"CHAIN.TXT", now}}), "CHAIN.TXT"},
        {"no drop file", listed({{"pcboard.sys", now}, {"notes", now}}), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::size_t> got = choose_drop(c.entries);
        // A mismatch has to stop the test here, since the check below reads *c.want, which must
        // then hold a name.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(c.entries[*got].name, *c.want) << c.what;
        }
    }
}

}  // namespace
}  // namespace vantrellis
