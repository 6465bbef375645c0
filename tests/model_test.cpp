// Random whole runs of the real game against a plain model of the start-up,
// the search and the storing of new callers, byte for byte on standard
// output and on the player file.
#include "support/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace vantrellis::testing {
namespace {

struct Caller {
    std::string name;  // as the game will read it
    int age;
    char sex;
    int okansi;
};

struct DoorCase {
    std::string file;
    Caller read;  // what the game reads from it
};

// Door files whose lines each end in a CR alone, and what the game reads
// from them.  The byte after each CR is skipped, whatever it is, so each
// text from the second line on loses its first byte, and an empty name
// line gives the next line's text, "Real"; a number's text then wraps to
// 16 bits as any other.
struct CrOnlyCase {
    const char* name;
    const char* age;
    const char* sex;
    const char* okansi;
    Caller read;
};

const CrOnlyCase cr_only_cases[] = {
    {"Ann Lee", "30", "M", "0", {"nn Lee", 0, '\0', 0}},
    {"Z", "3341", "xF", "65536", {"", 341, 'F', 5536}},
    {"", "-5", "N", " 7", {"Real", 5, '\0', 7}},
    {"%s%d", "x-12", "?M", "x1", {"s%d", -12, 'M', 1}},
    {"Bo", "x70000", "F", "-1", {"o", 4464, '\0', 1}},
    {"nnul", "x40000", "xN", "junk", {"nul", -25536, 'N', 0}},
};

class Model {
public:
    explicit Model(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string name()
    {
        static const char* pool[] = {"nul", "Ann", "ann", "Ann Lee", "", "Bo", "%s%d", "Zed"};
        if (pick(3) > 0)
            return pool[pick(8)];
        std::string s;
        const int n = pick(81);
        for (int i = 0; i < n; ++i) {
            unsigned char c;
            do
                c = static_cast<unsigned char>(pick(256));
            while (c == 0 || c == '\r' || c == '\n');
            s += static_cast<char>(c);
        }
        return s;
    }

    DoorCase door(const std::string& caller_name)
    {
        const int ages[] = {0, 13, 26, 30, 99, 3341, -5};
        const int age = ages[pick(7)];
        const char sex = "MFN?x"[pick(5)];
        const char* flags[] = {"0", "1", "65536", "-1", "junk", " 7"};
        const int flag = pick(6);
        const int flag_values[] = {0, 1, 0, -1, 0, 7};
        const std::string lines[21] = {"1", caller_name, "Real", "CS", std::to_string(age),
                                       std::string(1, sex), "  12.5", "12/21/26", "80", "24",
                                       "10", "10", "0", flags[flag], "0", "3600", "/g/", "/d",
                                       "log", "38400", "1"};
        DoorCase d{"", {caller_name, age, sex, flag_values[flag]}};
        switch (pick(4)) {
        case 0:  // CR LF, as the game's first boards wrote it
            for (const auto& l : lines)
                d.file += l + "\r\n";
            break;
        case 1:  // LF only
            for (const auto& l : lines)
                d.file += l + "\n";
            break;
        case 2:  // LF, with one CR LF line
            for (int i = 0; i < 21; ++i)
                d.file += lines[i] + (i == 19 ? "\r\n" : "\n");
            break;
        default: {  // CR only: the case the flag drawn names (no draw of its own, so
                    // every later draw stays as it was)
            const CrOnlyCase& cr = cr_only_cases[flag];
            std::string cr_lines[21];
            std::copy(std::begin(lines), std::end(lines), cr_lines);
            cr_lines[1] = cr.name;
            cr_lines[4] = cr.age;
            cr_lines[5] = cr.sex;
            cr_lines[13] = cr.okansi;
            for (const auto& l : cr_lines)
                d.file += l + "\r";
            d.read = cr.read;
        }
        }
        return d;
    }

    std::string record(const std::string& name)
    {
        std::string r(874, '\0');
        for (auto& c : r)
            if (pick(4) == 0)
                c = static_cast<char>(pick(256));
        if (pick(8) == 0) {
            r.replace(0, 81, std::string(81, 'n'));  // a name with no NUL
        } else {
            r.replace(0, name.size(), name);
            r[name.size()] = '\0';
        }
        return r;
    }

    // The file's bytes, or nullopt-like "none" when there is no file.
    std::string data_file(const std::string& caller, bool& exists)
    {
        exists = pick(6) != 0;
        std::string f;
        if (!exists)
            return f;
        const int records = pick(5);
        for (int i = 0; i < records; ++i)
            f += crlf(record(pick(3) == 0 ? caller : name()));
        switch (pick(6)) {
        case 0: f += std::string(1 + static_cast<std::size_t>(pick(873)), 'T'); break;  // torn tail
        case 1: f.insert(static_cast<std::size_t>(pick(static_cast<int>(f.size()) + 1)), "\x1a"); break;
        case 2: f += "\r"; break;  // a stray CR, dropped on reading
        case 3: f += "\x1a"; break;  // as DOS copies leave it
        default: break;
        }
        return f;
    }

private:
    std::mt19937 rng_;
};

// Each field but the name that holds a CR or a Ctrl-Z becomes zero bytes;
// so do the name field's bytes after its NUL.
std::string storable_form(std::string r)
{
    const std::size_t name_end = r.find('\0') + 1;
    const std::pair<std::size_t, std::size_t> fields[] = {
        {name_end, 81}, {81, 82}, {82, 102}, {102, 146}, {146, 388}, {388, 630}, {630, 872},
        {872, 874}};
    for (auto [from, to] : fields) {
        const std::string field = r.substr(from, to - from);
        if (field.find('\r') != std::string::npos || field.find('\x1a') != std::string::npos)
            r.replace(from, to - from, std::string(to - from, '\0'));
    }
    return r;
}

std::string decode(const std::string& file)
{
    std::string out;
    for (char c : file) {
        if (c == '\x1a')
            break;
        if (c != '\r')
            out += c;
    }
    return out;
}

TEST(Model, RandomWholeRunsMatchTheModel)
{
    const std::string placeholder = placeholder_record();
    // The random cases must reach every branch of the model.
    int found_runs = 0, stored_runs = 0, unstored_plays = 0, created_runs = 0, completed_runs = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Model m(seed);
        const std::string written_name = m.name();
        DoorCase door = m.door(written_name);
        const bool door_present = m.pick(10) != 0;
        const Caller c = door_present ? door.read : Caller{"", 0, '\0', 0};
        bool file_exists = false;
        const std::string before = m.data_file(c.name, file_exists);
        const int answer = m.pick(4);  // 0: refuse, 1: input ends, else play
        const std::string keys = answer == 0 ? "n" : answer == 1 ? "" : "yq";

        // What the game must show and leave.
        std::string out;
        if (!door_present)
            out += "\nData file not found\n\n";
        if (c.okansi != 0)
            out += "\033[2J";
        out += "Welcome to the Vantrellis game!\nThis game is brought to you by Quorvik\n"
               "Sysop of Brindlemoor (" VANTRELLIS_BOARD_NUMBER_TEXT ")\n";
        std::string p(874, '\0');
        bool found = false;
        // Where a new record would go: after `keep` bytes of the old file,
        // behind `padding` zero bytes; npos when nowhere.
        std::size_t keep = std::string::npos, padding = 0;
        std::string after = before;
        if (file_exists) {
            out += "Loading data file.\n\n";
            const std::string d = decode(before);
            std::size_t at = 0;
            for (; at + 874 <= d.size(); at += 874) {
                p = d.substr(at, 874);
                if (std::memcmp(p.data(), c.name.c_str(), c.name.size() + 1) == 0) {
                    found = true;
                    break;
                }
            }
            if (!found)
                p.replace(0, d.size() - at, d.substr(at));
            const std::size_t mark = before.find('\x1a');
            if (found) {
            } else if (mark == std::string::npos) {
                keep = before.size();
                padding = at == d.size() ? 0 : 874 - (d.size() - at);
            } else if (mark + 1 == before.size() && at == d.size()) {
                keep = mark;
            }
        } else {
            out += "Initializing data file.\n\n";
            p = placeholder;
            after = placeholder;
            keep = after.size();
        }
        if (found) {
            out += "Welcome back, " + c.name + ".\n";
            ++found_runs;
        }
        created_runs += file_exists ? 0 : 1;
        out += "You are a new prospect.\nWould you like to play?\n";
        std::memcpy(p.data(), c.name.c_str(), c.name.size() + 1);
        p[81] = c.sex;
        if (answer == 0) {
            out += "\nToo bad. C-ya!\n";
        } else if (answer >= 2) {
            p[872] = static_cast<char>(c.age & 0xFF);
            p[873] = static_cast<char>((c.age >> 8) & 0xFF);
            const bool name_storable = !c.name.empty() && c.name.find('\x1a') == std::string::npos;
            if (keep != std::string::npos && name_storable) {
                after = after.substr(0, keep) + std::string(padding, '\0') +
                        crlf(storable_form(p));
                ++stored_runs;
                completed_runs += padding > 0 || keep < before.size() ? 1 : 0;
            } else if (!found) {
                ++unstored_plays;
            }
            out += story(c.name) + "\n\nYou are in the Entrance Hall\nCommand?  ";
        }

        Board board(door_present ? door.file : "");
        if (file_exists)
            write_file(board.data_file(), before);
        const Finished r = run_game(board.dir(), keys);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.out, crlf(out));
        ASSERT_EQ(read_file(board.data_file()), after);
    }
    EXPECT_GT(found_runs, 10);
    EXPECT_GT(stored_runs, 10);
    EXPECT_GT(unstored_plays, 10);
    EXPECT_GT(created_runs, 10);
    EXPECT_GT(completed_runs, 10);  // after a torn tail or in place of a final Ctrl-Z
}

}  // namespace
}  // namespace vantrellis::testing
