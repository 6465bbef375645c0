// Door files to caller values.
#include "door/door_file.h"
#include "door/numbers.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace vantrellis {
namespace {

using testing::bytes;

// 21 lines, each ended by `end`.
std::string lines(std::vector<std::string> values, const std::string& end = "\r\n")
{
    // Pads a short list with empty lines and drops whatever follows the 21st, so a case only has
    // to fill in the values it tests.
    values.resize(21);
    std::string out;
    for (const auto& v : values)
        out += v + end;
    return out;
}

// The index is the door file's line number counted from 0: typical[5] is the sex and typical[19]
// the speed. The blanks around the name and before 12.5 are deliberate: texts keep theirs, numbers
// skip them.
const std::vector<std::string> typical = {
    "42", "  Alice Smith  ", "Alice S", "ALI", "30", "F", "  12.5", "12/21/26", "80", "24",
    "10", "20", "30", "1", "0", "3600", "C:\\GFILES\\", "C:\\DATA", "SYSOP.LOG", "38400", "2"};

CallerValues parse(const std::string& file)
{
    CallerValues v;
    // The size goes in with the pointer, so a zero byte inside the file counts as data and does
    // not end it.
    parse_door_info(reinterpret_cast<const unsigned char*>(file.data()), file.size(), v);
    return v;
}

void expect_typical(const CallerValues& v)
{
    EXPECT_EQ(v.usernum, 42);
    EXPECT_STREQ(v.name, "  Alice Smith  ");
    EXPECT_STREQ(v.realname, "Alice S");
    EXPECT_STREQ(v.callsign, "ALI");
    EXPECT_EQ(v.age, 30);
    EXPECT_EQ(v.sex, 'F');
    // 12.5 is exact in binary, so plain equality holds even though the value passes through single
    // precision.
    EXPECT_EQ(v.gold, 12.5);
    EXPECT_STREQ(v.laston, "12/21/26");
    EXPECT_EQ(v.screenchars, 80);
    EXPECT_EQ(v.screenlines, 24);
    EXPECT_EQ(v.sl, 10);
    EXPECT_EQ(v.so, 20);
    EXPECT_EQ(v.cs, 30);
    EXPECT_EQ(v.okansi, 1);
    EXPECT_EQ(v.incom, 0);
    EXPECT_EQ(v.timeallowed, 3600.0);
    EXPECT_STREQ(v.gfiles, "C:\\GFILES\\");
    EXPECT_STREQ(v.data, "C:\\DATA");
    EXPECT_STREQ(v.sysoplog, "C:\\GFILES\\SYSOP.LOG");
    EXPECT_STREQ(v.curspeed, "38400");
    EXPECT_EQ(v.comport, 2);
}

TEST(DoorFile, EveryValueFromItsLineWhateverTheLineEnds)
{
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"CR LF", lines(typical)},
        {"LF only", lines(typical, "\n")},
        {"LF with one CR LF line", [] {
             std::string f = lines(typical, "\n");
             // A single CR LF among bare LFs: the speed must still come out as 38400 with no CR on
             // its end.
             f.replace(f.find("38400\n"), 6, "38400\r\n");
             return f;
         }()},
        {"LF lines, then more lines in CR LF", [] {
             std::string f = lines(typical, "\n");
             // These 25 CR LF lines outnumber the 21 LF lines before them, so a rule that went by
             // the commoner line end would misread the file.
             for (int i = 0; i < 25; ++i)
                 f += "extra" + std::to_string(i) + "\r\n";
             return f;
         }()},
        {"WWIV: 37 LF lines, one of them CR LF", [] {
             std::string f = lines(typical, "\n");
             f.replace(f.find("ALI\n"), 4, "ALI\r\n");
             for (int i = 21; i < 37; ++i)
                 f += std::to_string(i) + "\n";
             return f;
         }()},
        {"no CR LF after the last line", lines(typical).substr(0, lines(typical).size() - 2)},
        {"extra lines after line 20", lines(typical) + "more\r\nand more\r\n" + std::string(20, 'x')},
        {"over 1024 bytes, only the first 1024 count",
         lines(typical) + std::string(2000, '\r') + "junk"},
    };
    for (const auto& c : cases) {
        // The checks sit in a shared helper, so without the trace a failure would not say which
        // line ending caused it.
        SCOPED_TRACE(c.what);
        expect_typical(parse(c.file));
    }
}

// The last line's end when the data stops right after a CR: under either
// rule that CR ends the line, so the name holds none.
TEST(DoorFile, ALoneCrEndingTheDataIsPartOfTheLineEnd)
{
    const struct {
        std::string file;
        std::string name;
    } cases[] = {
        {"1\nZed Kappa\r", "Zed Kappa"},
        {"1\nZed Kappa\r\n", "Zed Kappa"},
        {"1\nZed Kappa", "Zed Kappa"},
        {"1\r\nZed Kappa\r", "Zed Kappa"},
        {"1\nZed\rKappa\n", "Zed\rKappa"},   // a CR inside a line stays
        {"1\nZed\rKappa\nX", "Zed\rKappa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(parse(c.file).name), c.name) << ::testing::PrintToString(c.file);
}

TEST(DoorFile, ShortFilesWithoutABareLfFollowTheCrRule)
{
    // Fewer CRs than lines used: CR LF lines still read as written, CR-only
    // lines lose their first byte as in a long CR-only file.
    const CallerValues crlf = parse("7\r\nAnn Lee\r\nA\r\nB\r\n44\r\n");
    EXPECT_EQ(crlf.usernum, 7);
    EXPECT_STREQ(crlf.name, "Ann Lee");
    EXPECT_EQ(crlf.age, 44);
    EXPECT_EQ(crlf.sex, '\0');
    const CallerValues cr = parse("7\rXAnn Lee\rXA\rXB\rX44\r");
    // The X put before each later line is the byte the CR rule swallows, where a CR LF file has
    // its LF; what remains is the intended value.
    EXPECT_STREQ(cr.name, "Ann Lee");
    EXPECT_EQ(cr.age, 44);
    // One LF right at the start is a bare one.
    EXPECT_STREQ(parse("\n" + lines(typical, "\r\n")).name, "42");
}

TEST(DoorFile, CrOnlyFilesLoseTheFirstByteOfEveryLineAfterTheFirst)
{
    const CallerValues v = parse(lines(typical, "\r"));
    EXPECT_EQ(v.usernum, 42);
    // Only one of the two leading blanks goes: one byte is lost per line, not the run of blanks.
    EXPECT_STREQ(v.name, " Alice Smith  ");
    EXPECT_STREQ(v.callsign, "LI");
    EXPECT_EQ(v.age, 0);  // "0" lost its "3"
    EXPECT_EQ(v.sex, '\0');
    EXPECT_EQ(v.gold, 12.5);  // "  12.5" lost a blank
    // The line was "1", so losing its first byte leaves it empty, which reads as 0; the port's "2"
    // goes the same way.
    EXPECT_EQ(v.okansi, 0);
    EXPECT_STREQ(v.sysoplog, ":\\GFILES\\YSOP.LOG");
    EXPECT_EQ(v.comport, 0);
}

TEST(DoorFile, LinesMissingOrUnendedGiveEmptyAndZero)
{
    const CallerValues empty = parse("");
    EXPECT_EQ(empty.usernum, 0);
    EXPECT_STREQ(empty.name, "");
    EXPECT_EQ(empty.sex, '\0');
    EXPECT_EQ(empty.okansi, 0);

    const CallerValues shortfile = parse("5\r\nBob\r\n");
    EXPECT_EQ(shortfile.usernum, 5);
    EXPECT_STREQ(shortfile.name, "Bob");
    EXPECT_STREQ(shortfile.realname, "");
    EXPECT_EQ(shortfile.age, 0);

    // The 1024-byte limit cuts a long line 19: it runs to the end of the
    // bytes read, and line 20 is missing.
    std::vector<std::string> v = typical;
    v[19] = std::string(1200, '9');
    const CallerValues cut = parse(lines(v));
    EXPECT_EQ(std::strlen(cut.curspeed), 80u);
    EXPECT_EQ(cut.comport, 0);
}

TEST(DoorFile, ZeroBytesEndTextsAndCtrlZIsAnOrdinaryByte)
{
    std::vector<std::string> v = typical;
    // The name holds both special bytes: text after Ctrl-Z is kept, text after the zero byte is
    // not.
    v[1] = bytes("Al\x1a" "ice\0hidden");
    v[2] = bytes("\0");
    const CallerValues c = parse(lines(v));
    EXPECT_STREQ(c.name, "Al\x1a" "ice");
    EXPECT_STREQ(c.realname, "");
    EXPECT_EQ(c.age, 30);
    const CallerValues lf = parse(lines(v, "\n"));
    EXPECT_STREQ(lf.name, "Al\x1a" "ice");
    EXPECT_EQ(lf.age, 30);
}

TEST(DoorFile, OverlongTextsAreCutToCapacity)
{
    std::vector<std::string> v = typical;
    v[1] = std::string(100, 'n');
    v[3] = "ABCDEFGHIJKLMNOP";
    // The cut applies to the joined path: 70 bytes of directory leave room for 10 of the 30 in the
    // file name, 80 in all.
    v[16] = std::string(70, 'g');
    v[18] = std::string(30, 's');
    const CallerValues c = parse(lines(v));
    EXPECT_EQ(std::string(c.name), std::string(80, 'n'));
    EXPECT_STREQ(c.callsign, "ABCDEFGHI");
    EXPECT_EQ(std::string(c.sysoplog), std::string(70, 'g') + std::string(10, 's'));
    // With no file name the directory stands alone, with nothing added.
    v[18] = "";
    EXPECT_EQ(std::string(parse(lines(v)).sysoplog), std::string(70, 'g'));
}

TEST(DoorFile, FirstCharacterOfLineFive)
{
    // The byte is taken as it stands: leading blanks are not skipped as they are for numbers, and
    // a byte above 127 passes unchanged.
    for (auto [line, want] : {std::pair{"Female", 'F'}, {"", '\0'}, {" M", ' '}, {"\xe9", '\xe9'}}) {
        std::vector<std::string> v = typical;
        v[5] = line;
        EXPECT_EQ(parse(lines(v)).sex, want) << line;
    }
}

TEST(Numbers, SixteenBitIntegers)
{
    // Values out of range wrap modulo 65536 instead of stopping at the limit: 32768 - 65536 =
    // -32768, and -32769 + 65536 = 32767. Reading stops at the first byte that is no digit, and a
    // sign must have a digit right after it.
    const struct {
        const char* line;
        std::int16_t want;
    } cases[] = {
        {"0", 0}, {"30", 30}, {"+7", 7}, {"-7", -7}, {"  \t 12", 12}, {"12 years", 12},
        {"12abc", 12}, {"abc", 0}, {"    ", 0}, {"", 0}, {"- 5", 0}, {"+-5", 0}, {"--5", 0},
        {"32767", 32767}, {"32768", -32768}, {"65535", -1}, {"65536", 0}, {"65537", 1},
        {"-32769", 32767}, {"99999999999999999999", -1},  // 10^20 is a multiple of 65536
        {"\x0b\x0c\r13", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_int16(c.line), c.want) << '"' << c.line << '"';
}

TEST(Numbers, SinglePrecisionWidened)
{
    // The value is rounded to single precision before it is widened, hence the long form of 0.1.
    // 1e39 is above the largest single, about 3.4e38, and gives infinity; 1e-50 is below the
    // smallest and gives 0. An exponent without digits is ignored, and the words and hex forms
    // that strtod accepts are not read as such.
    const struct {
        const char* line;
        double want;
    } cases[] = {
        {"12.5", 12.5}, {"   12.5", 12.5}, {"0.1", 0.100000001490116119384765625},
        {"-3", -3.0}, {"+.5", 0.5}, {"5.", 5.0}, {"1e3", 1000.0}, {"1E+2x", 100.0},
        {"2e", 2.0}, {"2e+", 2.0}, {"1.5.5", 1.5}, {"  100.00", 100.0}, {"", 0.0},
        {"abc", 0.0}, {".", 0.0}, {"-", 0.0}, {"inf", 0.0}, {"nan", 0.0}, {"0x10", 0.0},
        {"1e39", HUGE_VAL}, {"-1e39", -HUGE_VAL}, {"1e-50", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_single(c.line), c.want) << '"' << c.line << '"';
}

TEST(ReadInData, MissingFileOrDirectoryFailsAndChangesNothing)
{
    testing::TempDir dir;
    CallerValues v;
    // A value no door file here holds, so that a failed read which cleared or filled the struct
    // would show.
    v.age = 99;
    EXPECT_FALSE(read_in_data((dir / "chain.txt").c_str(), v));
    ::mkdir((dir / "sub").c_str(), 0755);
    // On Linux a directory can be opened for reading and only the read itself fails, so this takes
    // a different path from the missing file above.
    EXPECT_FALSE(read_in_data((dir / "sub").c_str(), v));
    EXPECT_EQ(v.age, 99);
    testing::write_file(dir / "chain.txt", lines(typical));
    EXPECT_TRUE(read_in_data((dir / "chain.txt").c_str(), v));
    // The same struct is used again: the successful read must replace the 99 with 30.
    expect_typical(v);
}

}  // namespace
}  // namespace vantrellis
