// Transcripts: each tests/transcripts/NAME.t names a door file and the keys
// typed (and maybe the keys of an earlier run on the same board); NAME.out holds the exact standard output of the real game for
// them.  VANTRELLIS_REGEN=1 writes the .out files anew (review the diff).
#include "flow/texts.h"
#include "mansion/map.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vantrellis::testing {
namespace {

namespace fs = std::filesystem;

// The path is fixed when the test is built, so the tests may be started from any directory.
const fs::path transcripts = fs::path(VANTRELLIS_SOURCE_DIR) / "tests" / "transcripts";

struct Transcript {
    std::string name;
    std::string description;
    std::string door;  // a file under doors/, or "none"
    std::string keys;
    std::string before;  // keys of an earlier run on the same board, not recorded
};

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }

std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < s.size() + 0) {
            // Exactly two characters are taken, so \x1by is byte 27 and then y. stoi throws when
            // the first of them is no hex digit.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Reads one .t file line by line. Several keys or before lines are joined in order with nothing
// between them, so an Enter must be written as \r; a later description or door line replaces an
// earlier one. Lines with no known prefix are ignored.
Transcript load(const fs::path& file)
{
    Transcript t;
    t.name = file.stem().string();
    std::istringstream in(read_file(file.string()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("# "))
            t.description = line.substr(2);
        else if (line.starts_with("door: "))
            t.door = line.substr(6);
        else if (line.starts_with("keys: "))
            t.keys += unescape(line.substr(6));
        else if (line.starts_with("before: "))
            t.before += unescape(line.substr(8));
    }
    return t;
}

std::vector<Transcript> all_transcripts()
{
    std::vector<Transcript> out;
    for (const auto& e : fs::directory_iterator(transcripts))
        if (e.path().extension() == ".t")
            out.push_back(load(e.path()));
    // A directory is listed in no fixed order; sorting keeps the order of the tests the same from
    // run to run.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

// Plays a transcript on a fresh board. The earlier run, if there is one, shares the board's
// directory, so what it leaves there is what the recorded run finds; its own output is dropped.
std::string run(const Transcript& t)
{
    const std::string door =
        t.door == "none" ? "" : read_file((transcripts / "doors" / t.door).string());
    Board board(door.empty() ? "" : door);
    if (!t.before.empty())
        run_game(board.dir(), t.before);
    return run_game(board.dir(), t.keys).out;
}

class Transcripts : public ::testing::TestWithParam<Transcript> {};

TEST_P(Transcripts, OutputIsExactlyAsRecorded)
{
    const Transcript& t = GetParam();
    ASSERT_FALSE(t.description.empty()) << t.name << ": every transcript says what it shows";
    const std::string got = run(t);
    const std::string expected_path = (transcripts / (t.name + ".out")).string();
    // Any value of the variable counts, even 0. The output is written and nothing is compared, so
    // the test then passes whatever the game printed.
    if (std::getenv("VANTRELLIS_REGEN")) {
        write_file(expected_path, got);
        return;
    }
    // Checked first because read_file gives an empty string for a missing file, which would show
    // up as a puzzling difference.
    ASSERT_TRUE(exists(expected_path)) << "no " << expected_path << "; run tests/regen-transcripts";
    EXPECT_EQ(got, read_file(expected_path)) << t.name << ": " << t.description;
}

INSTANTIATE_TEST_SUITE_P(All, Transcripts, ::testing::ValuesIn(all_transcripts()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // A hyphen is not allowed in a GoogleTest name, so tour-upper runs as
                             // tour_upper. Two files that differ only in this would clash.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(TranscriptSet, LowerCaseCommandsActAsUpperCase)
{
    // The game itself on both tours, not their recordings: a game that
    // tells the cases apart shows here however its transcripts are made.
    const Transcript upper = load(transcripts / "tour-upper.t");
    const Transcript lower = load(transcripts / "tour-lower.t");
    std::string lowered = upper.keys;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
    ASSERT_EQ(lower.keys, lowered) << "the lower-case tour is the other's keys in lower case";
    ASSERT_NE(lower.keys, upper.keys);
    EXPECT_EQ(run(lower), run(upper));
}

// Every fixed text of the game, drawn from the game's own tables; a text
// with a name in it counts as its parts before and after the name.
std::vector<std::string> fixed_texts()
{
    std::vector<std::string_view> texts;
    for (const auto& s : sayings)
        texts.push_back(s.text);
    for (const auto& s : walk_sayings)
        texts.push_back(s.text);
    for (const auto& room : rooms)
        texts.push_back(room.header);
    // The first entry of the table is left out.
    texts.insert(texts.end(), room_messages.begin() + 1, room_messages.end());
    texts.push_back("\033[2J");  // the console's clear screen
    std::vector<std::string> parts;
    for (const std::string_view t : texts) {
        // "Hello %s!" would give "Hello " and "!". Only the first %s is split, and a %s at either
        // end leaves an empty part, which is found in any output.
        const std::size_t at = t.find("%s");
        if (at == std::string_view::npos) {
            parts.emplace_back(t);
        } else {
            parts.emplace_back(t.substr(0, at));
            parts.emplace_back(t.substr(at + 2));
        }
    }
    return parts;
}

TEST(TranscriptSet, EveryFixedTextAppearsInSomeTranscript)
{
    std::string all;
    for (const auto& t : all_transcripts())
        all += read_file((transcripts / (t.name + ".out")).string());
    const std::vector<std::string> texts = fixed_texts();
    // Guards against tables that come out nearly empty, with which the loop below would pass
    // without checking much.
    EXPECT_GT(texts.size(), 50u);
    // The tables hold bare newlines and the recordings hold what was sent, so each text is
    // converted before it is looked for.
    for (const std::string& text : texts)
        EXPECT_NE(all.find(crlf(text)), std::string::npos) << "no transcript shows: " << text;
}

TEST(LongWalk, FiftyThousandCommandsBehaveAsTwo)
{
    const std::string there_and_back = "\r\n\r\nYou are at the bottom of a staircase.\r\nCommand?  "
                                       "\r\n\r\nYou are in the Entrance Hall\r\nCommand?  ";
    Board board(door_file("Walker"));
    std::string keys = "y";
    // Each round is one step north and one back south, in upper and lower case by turns, so 25000
    // rounds are 50000 commands.
    for (int i = 0; i < 25000; ++i)
        keys += i % 2 ? "ns" : "NS";
    const Finished r = run_game(board.dir(), keys + "Q");
    ASSERT_EQ(r.status, 0);
    // The temporary Board lives to the end of this statement, so its directory is still there
    // while the game runs.
    const std::string start = run_game(Board(door_file("Walker")).dir(), "yq").out;
    // The rounds are put after the whole of the short run's output, which counts on quitting to
    // print nothing after the prompt.
    std::string want = start;
    want.reserve(start.size() + 25000 * there_and_back.size());
    for (int i = 0; i < 25000; ++i)
        want += there_and_back;
    // EXPECT_EQ would print both strings on a failure, and each is over two million bytes: 97
    // bytes a round, 25000 times.
    EXPECT_TRUE(r.out == want) << "output differs from 25000 times the same two rooms";
}

}  // namespace
}  // namespace vantrellis::testing
