// The sysop tool's reading of player files: what the game will do with a
// damaged file, what a repair keeps, what a removal takes out, and which
// files are no player files at all.
#include "store/data_file.h"
#include "sysop/file_health.h"
#include "sysop/file_listing.h"
#include "sysop/file_report.h"
#include "sysop/file_rewrite.h"
#include "records/text_codec.h"
#include "support/board.h"
#include "support/player_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantrellis {
namespace {

using testing::bytes;
using testing::caller_record;
using testing::crlf;
using testing::names_read;
using testing::placeholder_record;
using testing::TempDir;
using testing::write_file;

// The game's own search finds `name` in a file of these bytes.
bool game_finds(const std::string& file, const std::string& name)
{
    // Each call gets a directory of its own, so a search can't be answered by the file of an
    // earlier one.
    TempDir dir;
    write_file(dir / "corvane.dat", file);
    DataFile df;
    person p;
    // The search runs only if the file opened; a failed open gives false too, the same as a name
    // not found. Only a result of exactly 1 counts as found.
    return df.opendatafile((dir / "corvane.dat").c_str(), "r") && df.findperson(name.c_str(), p) == 1;
}

// One 874-byte record, named nul, with sex N and age 0. Most files below start with it, so the
// first caller is at index 1 where indexes count from 0, and is record 2 where a message counts
// from 1.
const std::string P = placeholder_record();

// A repair of these bytes, and the repaired file.
struct Repaired {
    Assessment health;
    Repair plan;
    std::string bytes;
};

// Assessment and repair read the same bytes in turn: repair takes the assessment as well as the
// source, so assess must come first. Repair is run even when none is needed; callers check
// repair_needed before they look at the bytes.
Repaired repaired(const std::string& file)
{
    Repaired r;
    MemorySource source(file);
    r.health = assess(source);
    StringSink out;
    r.plan = repair(source, r.health, out);
    r.bytes = out.bytes_;
    return r;
}

// What a removal gives back: the places of the records taken out, counted from 0, and the file
// without them.
struct Removed {
    Listed<std::size_t> removed;
    std::string bytes;
};

Removed removed(const std::string& file, const std::string& name)
{
    MemorySource source(file);
    StringSink out;
    const Removal r = remove_named(source, name, out);
    return {r.removed, out.bytes_};
}

// Scans with a visitor that does nothing, for tests that want only the facts scan returns.
ScanFacts facts_of(const std::string& file)
{
    MemorySource source(file);
    ScanVisitor nothing;
    return scan(source, nothing);
}
// Ann's sex and age are given so that the listing tests can tell them from the defaults, M and 30,
// which Bob's record has.
const std::string Ann = caller_record("Ann", 'F', 41);
const std::string Bob = caller_record("Bob");

// One damaged or sound file with what is expected of checking and repairing it. healthy and
// repair_needed are separate: a name stored twice is not healthy, yet a repair has nothing to do
// there.
struct Damage {
    const char* what;
    std::string file;
    bool healthy;
    bool stores;                     // the game goes on storing new callers
    std::size_t read;                // whole records the game reads now
    bool repair_needed;
    // Stays empty where no repair is needed, as the repair test doesn't look at it then; with
    // repair_needed set, empty means that no record survives.
    std::vector<std::string> after;  // the repaired file's records
};

std::vector<Damage> damage_cases()
{
    const std::string nameless(874, 'n');
    // One LF in the name and one at byte 300, so that line ends are tried both in the name and
    // deep in the record.
    std::string lf_record = caller_record("Lf\nName");
    lf_record[300] = '\n';
    std::string bare_lf = lf_record;  // a copy whose CR LF pairs lost their CR
    // Storing fails in those cases where a Ctrl-Z is anything but the last byte straight after
    // whole records. A CR without its LF costs the game one byte: with age 13, the four records
    // written read as three whole ones and a short rest. A name with no end, or with Ctrl-Z in it,
    // is dropped by the repair, while a bad age or sex byte keeps its record.
    return {
        {"empty file", "", true, true, 0, false, {}},
        {"whole records", P + Ann + Bob, true, true, 3, false, {}},
        {"records holding LF bytes", P + crlf(lf_record) + Ann, true, true, 3, false, {}},
        {"LF without its CR, as line-end tools leave it", P + bare_lf, true, true, 2, false, {}},
        {"DOS end mark after whole records", P + Ann + "\x1a", true, true, 2, false, {}},
        {"a name stored twice", P + Ann + Bob + Ann, false, true, 4, false, {}},
        {"torn tail", P + Ann + "torn", false, true, 2, true, {"nul", "Ann"}},
        {"only a torn tail", "TornTail", false, true, 0, true, {}},
        {"Ctrl-Z hides the rest", P + "\x1a" + Ann + Bob, false, false, 1, true, {"nul", "Ann", "Bob"}},
        {"Ctrl-Z padding to a block", P + Ann + std::string(100, '\x1a'), false, false, 2, true,
         {"nul", "Ann"}},
        {"torn tail, then an end mark", P + "torn" + "\x1a", false, false, 1, true, {"nul"}},
        {"age 13 written as it was", P + caller_record("Old", 'M', 13) + Ann + Bob, false, true, 3, true,
         {"nul", "Old", "Ann", "Bob"}},
        {"age 26 written as it was", P + caller_record("Old", 'M', 26) + Ann, false, false, 1, true,
         {"nul", "Old", "Ann"}},
        {"sex byte 13 written as it was", P + caller_record("Sue", '\r') + Ann, false, true, 2, true,
         {"nul", "Sue", "Ann"}},
        {"a name with no end", P + nameless + Ann, false, true, 3, true, {"nul", "Ann"}},
        {"a name holding Ctrl-Z", P + caller_record(bytes("Z\x1az")) + Ann, false, false, 1, true,
         {"nul", "Ann"}},
    };
}

TEST(PlayerFileCheck, WhatTheGameDoesWithEachDamage)
{
    for (const Damage& d : damage_cases()) {
        const Assessment h = assess(d.file);
        EXPECT_EQ(h.healthy(), d.healthy) << d.what;
        EXPECT_EQ(h.stores(), d.stores) << d.what;
        EXPECT_EQ(h.facts.records, d.read) << d.what;
        // Damage alone must not make the tool refuse a file as foreign, or it could never be
        // repaired.
        EXPECT_TRUE(looks_like_player_file(h.facts)) << d.what;
        // The verdict's last line says the same as the status.
        const std::vector<std::string> v = verdict(h, "corvane.dat");
        EXPECT_EQ(v.back().starts_with("Healthy"), d.healthy) << d.what;
    }
}

TEST(PlayerFileRepair, KeepsEveryWholeRecordAsWrittenAndTheGameReadsItWhole)
{
    for (const Damage& d : damage_cases()) {
        const Repaired r = repaired(d.file);
        EXPECT_EQ(repair_needed(r.health), d.repair_needed) << d.what;
        // These files are left alone, so neither their repaired bytes nor their empty after lists
        // are compared.
        if (!repair_needed(r.health))
            continue;
        EXPECT_EQ(names_read(r.bytes), d.after) << d.what;
        // The repaired bytes are assessed afresh: a second repair must find nothing left to do, so
        // repairing settles in one pass.
        const Assessment after = assess(r.bytes);
        EXPECT_TRUE(after.facts.whole()) << d.what;
        EXPECT_FALSE(after.facts.marked) << d.what;
        EXPECT_EQ(after.nameless.count, 0u) << d.what;
        EXPECT_FALSE(repair_needed(after)) << d.what;
        for (const std::string& name : d.after)
            EXPECT_TRUE(game_finds(r.bytes, name)) << d.what << ": " << name;
    }
}

TEST(PlayerFileRepair, RecordsAfterALoneCrComeBackWhole)
{
    // The CR of an age of 13 shifts every record after it for the game;
    // the repair gives back the records exactly as written, but for that
    // age, which becomes 0 as the game now stores it.
    const std::string old = caller_record("Old", 'M', 13);
    const std::string file = P + old + Ann + Bob;
    // Shows that the damage is real before the repair: Ann is in the bytes, but the game can't
    // find her behind the shift.
    EXPECT_FALSE(game_finds(file, "Ann"));
    const Repaired r = repaired(file);
    EXPECT_EQ(r.health.facts.lone_crs, 1u);
    // Index 1 is Old, whose age holds the CR, with the placeholder at 0.
    EXPECT_EQ(r.health.facts.shifted_from, 1u);
    EXPECT_EQ(r.bytes, P + caller_record("Old", 'M', 0) + Ann + Bob);
    // Stops the test here if nothing was cleared, since the next line reads the first entry.
    ASSERT_EQ(r.plan.cleared.count, 1u);
    // Equality, not a bit test: the age must be the one field cleared in that record.
    EXPECT_EQ(r.plan.cleared.first[0].fields, unsigned{field_age});
    EXPECT_EQ(r.plan.found_again.first, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(r.plan.found_again.count, 2u);
    // What a new caller's run would store after the repair reads back too.
    EXPECT_TRUE(storable(*reinterpret_cast<const person*>(r.bytes.data() + 874)));
}

TEST(PlayerFileRepair, SaysWhatItDropsAndMoves)
{
    // Counted from 1, the records are nul, Old, Ann and the nameless one, so the plan must speak
    // of record 4; the four letters of "torn" are the incomplete record.
    const std::string file = P + caller_record("Old", 'M', 13) + Ann + std::string(874, 'n') + "torn";
    const Repaired r = repaired(file);
    std::string text;
    for (const std::string& line : repair_plan_lines(r.health, r.plan))
        text += line + "\n";
    EXPECT_NE(text.find("\"Ann\""), std::string::npos) << text;       // found again
    EXPECT_NE(text.find("age set to 0"), std::string::npos) << text;  // the CR's field
    EXPECT_NE(text.find("drops record 4"), std::string::npos) << text;
    EXPECT_NE(text.find("incomplete record of 4 bytes"), std::string::npos) << text;
}

TEST(PlayerFileCheck, TheVerdictGivesTheCountsASysopActsOn)
{
    const auto text = [](const std::string& file) {
        std::string all;
        for (const std::string& line : verdict(assess(file), "f"))
            all += line + "\n";
        return all;
    };
    // A record is 874 bytes and the tail has 4, so 870 are lacking.
    EXPECT_NE(text(P + Ann + "torn").find("870 zero bytes"), std::string::npos);
    // The hidden part is Ann and Bob, 2 * 874 = 1748 bytes; the Ctrl-Z itself isn't counted.
    EXPECT_NE(text(P + "\x1a" + Ann + Bob).find("hides the 1748 bytes after it (2 whole records)"),
              std::string::npos);
    EXPECT_NE(text(P + Ann + "\x1a").find("writes the next new caller's record in its place"),
              std::string::npos);
    // The verdict counts from 1 for the reader, so the indexes 1 and 2 appear as records 2 and 3.
    EXPECT_NE(text(P + Ann + Ann).find("\"Ann\" in records 2, 3"), std::string::npos);
    EXPECT_NE(text(P + caller_record("Old", 'M', 13) + Ann).find("record 2 (\"Old\")"),
              std::string::npos);
}

TEST(PlayerFileCheck, NamesStoredTwiceAreFoundAmongManyRecords)
{
    // Past 65,536 names the hashes are sorted by radix: a name stored twice,
    // far apart, is still one repeated name, and no other is.
    std::string file = P;
    constexpr std::size_t records = 70000;
    // Room for the placeholder, the 70,000 callers and the one repeated at the end.
    file.reserve((records + 2) * 874);
    for (std::size_t i = 0; i < records; ++i)
        file += caller_record("Caller " + std::to_string(i));
    file += caller_record("Caller 12");
    const Assessment h = assess(file);
    EXPECT_EQ(h.facts.records, records + 2);
    ASSERT_EQ(h.repeated_count, 1u);
    EXPECT_EQ(h.repeated[0].name, "Caller 12");
    // Indexes from 0: the placeholder moves Caller 12 to 13, and the copy comes last, at 70,001.
    EXPECT_EQ(h.repeated[0].records.first, (std::vector<std::size_t>{13, records + 1}));
    EXPECT_FALSE(h.healthy());
}

TEST(PlayerFileCheck, TheHashesOfManyNamesAreSortedWholeAndRepeatsOfEachFound)
{
    // From 65,536 names on the hashes are sorted by radix, a byte a pass:
    // every pass must be there for the repeats to be told apart by a
    // binary search, so many names are stored twice here.
    constexpr std::size_t names = 70000;
    constexpr std::size_t twice = 500;
    std::string file;
    file.reserve((names + twice) * 874);
    std::vector<std::uint64_t> hashes;
    for (std::size_t i = 0; i < names; ++i) {
        const std::string name = "Caller " + std::to_string(i);
        file += caller_record(name);
        hashes.push_back(name_hash(name));
    }
    for (std::size_t i = 0; i < twice; ++i) {
        const std::string name = "Caller " + std::to_string(i * 131);
        file += caller_record(name);
        hashes.push_back(name_hash(name));
    }
    const Assessment h = assess(file);
    std::sort(hashes.begin(), hashes.end());
    EXPECT_TRUE(h.found == hashes) << "the hashes are not sorted, or not all there";
    EXPECT_EQ(h.repeated_count, twice);
    ASSERT_EQ(h.repeated.size(), listed_at_most);
    EXPECT_EQ(h.repeated[1].name, "Caller 131");
    EXPECT_EQ(h.repeated[1].records.first, (std::vector<std::size_t>{131, names + 1}));
}

TEST(PlayerFileList, OneRowPerRecordTheGameReadsAndStoredBytesShownSafely)
{
    // An escape sequence that would clear a terminal, and a backslash, which must be doubled so
    // that it can't be mistaken for the start of an escape.
    const std::string escape = caller_record(bytes("\x1b[2Jx\\y"), 'F', -1);
    const std::string file = P + Ann + escape + "torn";
    const std::vector<std::string> rows = list_rows(file, false);
    ASSERT_EQ(rows.size(), 6u);  // heading, 3 records, count, the torn tail
    EXPECT_NE(rows[1].find("(placeholder)"), std::string::npos);
    EXPECT_NE(rows[2].find("Ann"), std::string::npos);
    EXPECT_EQ(rows[2].find("(placeholder)"), std::string::npos);
    EXPECT_NE(rows[3].find("\\x1B[2Jx\\\\y"), std::string::npos);
    EXPECT_EQ(rows[4], "3 records (1 placeholder)");
    EXPECT_NE(rows[5].find("incomplete record of 4 bytes"), std::string::npos);
    for (const auto& row : rows)
        EXPECT_EQ(row.find('\x1b'), std::string::npos);

    // With true the rows are tab-separated and hold records only: no heading, no count and no line
    // on the torn tail, so that a script can take each row as a record.
    const std::vector<std::string> tsv = list_rows(file, true);
    EXPECT_EQ(tsv, (std::vector<std::string>{"1\tnul\tN\t0\tplaceholder", "2\tAnn\tF\t41\tcaller",
                                             "3\t\\x1B[2Jx\\\\y\tF\t-1\tcaller"}));
    // Bytes above 127 are shown as they are, and a NUL sex gives an empty column. The nameless
    // record's name is cut at 81 bytes; its age is two 'n' bytes read as one number, 110 * 256 +
    // 110 = 28270.
    const std::string high = caller_record(bytes("\xc7\xe9"), '\0', 7) + std::string(874, 'n');
    EXPECT_EQ(list_rows(high, true),
              (std::vector<std::string>{bytes("1\t\xc7\xe9\t\t7\tcaller"),
                                        "2\t" + std::string(81, 'n') + "\tn\t28270\tnameless"}));
}

// The table byte for byte: every name padded to the widest as shown (here
// a nameless record's 81 bytes), the numbers right-aligned, the sex and the
// age too whether shown as they are or escaped.
TEST(PlayerFileList, TheTableIsLaidOutByTheWidestNameShown)
{
    std::string nameless = caller_record("x", 'n', 5);
    // Overwrites the whole name field, its ending NUL included, but leaves sex and age as they
    // were.
    nameless.replace(0, 81, 81, 'n');
    const std::string file = P + Ann + caller_record("Wilhelmina Fairweather", '\0', -1) +
                             caller_record(bytes("\x1b[2Jx\\y"), '\t', 32767) +
                             caller_record("Bo", '\\', -32768) + nameless + "torn";
    // Pads by the length shown, not the length stored: the 7-byte escape name is shown in 11
    // characters and gets 70 spaces. A name shown longer than 81 would make the subtraction wrap.
    const auto name = [](const std::string& shown) {
        return shown + std::string(81 - shown.size(), ' ');
    };
    EXPECT_EQ(list_rows(file, false),
              (std::vector<std::string>{
                  "     #  " + name("name") + "   sex     age",
                  "     1  " + name("nul") + "     N       0  (placeholder)",
                  "     2  " + name("Ann") + "     F      41",
                  "     3  " + name("Wilhelmina Fairweather") + "     -      -1",
                  "     4  " + name("\\x1B[2Jx\\\\y") + "  \\x09   32767",
                  "     5  " + name("Bo") + "    \\\\  -32768",
                  "     6  " + std::string(81, 'n') +
                      "     n       5  (no end to the name: never found)",
                  "6 records (1 placeholder)",
                  "and an incomplete record of 4 bytes at the end: see `vantrellis-players check`",
              }));
}

// A name ends at its NUL wherever that lies in the field, and the bytes
// before it show as escape_bytes shows them wherever the first to escape
// lies: the first of 16 or 32 bytes looked at together, the last, or none
// of them; the field's last byte, or none when it has no NUL (the sex byte
// after it is a NUL here, and no end to the name).
TEST(PlayerFileList, EachNameEndsAtItsNulAndShowsAsEscapedWhereverTheBytesLie)
{
    const std::string n79(79, 'n');
    const struct {
        std::string name;  // the field's bytes up to the NUL (81 without one)
        std::string shown;
        const char* kind;
    } cases[] = {
        {"", "", "caller"},
        {"nul", "nul", "caller"},  // the placeholder's name on a caller
        {std::string(15, 'a'), std::string(15, 'a'), "caller"},
        {std::string(16, 'a'), std::string(16, 'a'), "caller"},
        {std::string(31, 'a'), std::string(31, 'a'), "caller"},
        {std::string(32, 'a'), std::string(32, 'a'), "caller"},
        {std::string(33, 'a') + bytes("\x01"), std::string(33, 'a') + "\\x01", "caller"},
        {bytes("\\bc"), "\\\\bc", "caller"},
        {std::string(15, 'a') + bytes("\x7f"), std::string(15, 'a') + "\\x7F", "caller"},
        {std::string(16, 'a') + bytes("\x01z"), std::string(16, 'a') + "\\x01z", "caller"},
        {bytes("\xc7\xe9") + std::string(62, 'x') + "\\", bytes("\xc7\xe9") + std::string(62, 'x') + "\\\\",
         "caller"},
        {n79 + "n", n79 + "n", "caller"},
        {n79 + bytes("\x1b"), n79 + "\\x1B", "caller"},
        {n79 + "nn", n79 + "nn", "nameless"},
        {n79 + bytes("n\x1b"), n79 + "n\\x1B", "nameless"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> rows = list_rows(P + caller_record(c.name, '\0', 7), true);
        ASSERT_EQ(rows.size(), 2u) << c.shown;
        EXPECT_EQ(rows[1], "2\t" + c.shown + "\t\t7\t" + c.kind) << c.shown;
        const std::vector<std::string> table = list_rows(P + caller_record(c.name, '\0', 7), false);
        const std::size_t width = std::max<std::size_t>(4, c.shown.size());
        ASSERT_EQ(table.size(), 4u);
        EXPECT_EQ(table[0].size(), width + 22) << table[0];
        EXPECT_EQ(table[2], "     2  " + c.shown + std::string(width - c.shown.size(), ' ') +
                                "     -       7" +
                                (c.kind[0] == 'c' ? "" : "  (no end to the name: never found)"));
    }
}

TEST(PlayerFileList, RowsAreNumberedOnThroughEveryCarryOfADigit)
{
    // Past 9, 99, 999 and 9999 the numbers widen; in the table they stay
    // right-aligned in six places until they need more.
    constexpr std::size_t records = 10005;
    // No placeholder here, so row n is simply the nth caller.
    std::string file;
    file.reserve(records * 874);
    for (std::size_t i = 0; i < records; ++i)
        file += caller_record("C");
    const std::vector<std::string> tsv = list_rows(file, true);
    ASSERT_EQ(tsv.size(), records);
    // Ends the loop after five wrong rows, so that one numbering mistake doesn't print thousands
    // of failures; the count goes up inside the failure message by the comma operator.
    std::size_t wrong = 0;
    for (std::size_t n = 1; n <= records && wrong < 5; ++n)
        if (tsv[n - 1] != std::to_string(n) + "\tC\tM\t30\tcaller")
            ADD_FAILURE() << "row " << n << ": " << tsv[n - 1] << (++wrong, "");
    const std::vector<std::string> table = list_rows(file, false);
    // The heading and the closing count add two rows; the heading at index 0 makes table[n] the
    // row of record n.
    ASSERT_EQ(table.size(), records + 2);
    EXPECT_EQ(table[1].substr(0, 9), "     1  C");
    EXPECT_EQ(table[100].substr(0, 9), "   100  C");
    EXPECT_EQ(table[10005].substr(0, 9), " 10005  C");
}

// A file a node appends to while it is read: each read sees the bytes as
// they are then.
class GrowingFile final : public ByteSource {
public:
    explicit GrowingFile(const std::string& bytes) : bytes_(bytes) {}
    std::ptrdiff_t read_at(unsigned char* out, std::size_t count, std::uint64_t offset) override
    {
        return MemorySource(bytes_).read_at(out, count, offset);
    }

private:
    const std::string& bytes_;
};

// The second pass takes as they are only the bytes the first found plain
// from the file's start on: not a block after one holding a CR, and not
// what a node stored between the passes, here a record whose age of 13 is
// a CR the game drops.  Either way the rows are what the game reads.
TEST(PlayerFileList, TheSecondPassTakesAsPlainOnlyWhatTheFirstFoundSo)
{
    std::string lf = caller_record("Lf");
    lf[500] = '\n';
    std::string crs = P + crlf(lf);  // blocks after the first are plain
    for (int i = 0; i < 400; ++i)
        crs += caller_record("C");
    const std::vector<std::string> rows = list_rows(crs, true);
    ASSERT_EQ(rows.size(), 402u);
    EXPECT_EQ(rows[1], "2\tLf\tM\t30\tcaller");
    EXPECT_EQ(rows[401], "402\tC\tM\t30\tcaller");

    std::string file = P + Ann;
    GrowingFile source(file);
    const Assessment health = assess(source, Names::width);
    ASSERT_EQ(health.facts.plain_to, file.size());
    file += caller_record("Cy", 'M', 13) + caller_record("Di");
    std::string listed;
    list_records(source, health, true, [&listed](std::string_view piece) { listed += piece; });
    std::string fresh;
    for (const std::string& row : list_rows(file, true))
        fresh += row + '\n';
    EXPECT_EQ(listed, fresh);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3) << listed;
}

TEST(PlayerFileRemove, TakesOutEveryExactMatchAndKeepsAllElseByteForByte)
{
    std::string lf = caller_record("Lf\nName");
    lf[500] = '\n';
    const std::string file =
        P + Ann + crlf(lf) + caller_record("Ann", 'F', 2) + caller_record("ann") + Bob + "\x1a";
    // The removal is tried on a file with no damage, so whatever differs afterwards is the
    // removal's doing.
    ASSERT_TRUE(facts_of(file).whole());

    const Removed ann = removed(file, "Ann");
    EXPECT_EQ(ann.removed.first, (std::vector<std::size_t>{1, 3}));
    // The end mark after the last record stays, as does "ann", which differs only in case.
    EXPECT_EQ(ann.bytes, P + crlf(lf) + caller_record("ann") + Bob + "\x1a");

    // The name is asked for with a bare LF though the file stores CR LF: matching goes by the name
    // as the game reads it, not by the raw bytes.
    EXPECT_EQ(removed(file, "Lf\nName").bytes,
              P + Ann + caller_record("Ann", 'F', 2) + caller_record("ann") + Bob + "\x1a");
    // A beginning of a name, a trailing space, other case and the empty name must all miss, since
    // a loose match would delete another caller.
    for (const char* none : {"An", "Ann ", "ANN", "Bo", ""})
        EXPECT_EQ(removed(file, none).removed.count, 0u) << none;
    // The placeholder goes only when asked for by its name.
    EXPECT_EQ(removed(file, "nul").bytes, file.substr(874));
    // A record whose name begins with NUL is the empty name's.
    const std::string empty = caller_record("");
    EXPECT_EQ(removed(P + empty, "").bytes, P);
}

TEST(PlayerFileKind, WhatIsTakenForAPlayerFile)
{
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be
    // taken into the escape.
    std::string elf = bytes("\x7f" "ELF\x02\x01\x01") + std::string(3000, '\0');
    // The nameless cases lie on both sides of the limit: one of two records is still accepted,
    // three of four are not. The 2000 letters make two whole records, both nameless, and are
    // refused.
    const struct {
        const char* what;
        std::string file;
        bool player_file;
    } cases[] = {
        {"empty", "", true},
        {"only an end mark", "\x1a", true},
        {"the placeholder", P, true},
        {"a short torn record", "TornTail", true},
        {"an empty name first", caller_record("") + Ann, true},
        {"one nameless record of two", P + std::string(874, 'n'), true},
        {"a text file", "Welcome to my board!\nCall again.\n", false},
        {"a long line of text", std::string(2000, 'x'), false},
        {"a program", elf, false},
        {"gzip data", bytes("\x1f\x8b\x08\x00") + std::string(900, '\0'), false},
        {"mostly nameless records", P + std::string(3 * 874, 'n'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looks_like_player_file(facts_of(c.file)), c.player_file) << c.what;
}

}  // namespace
}  // namespace vantrellis
