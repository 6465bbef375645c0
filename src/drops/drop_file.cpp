/*
 * Recognises a drop file by its name and turns its bytes into caller values. Each reader splits
 * the bytes into numbered lines, picks its values by line number and copies them into a fresh
 * CallerValues, so whatever a format does not carry keeps its zero or empty default. Short or
 * damaged input is not reported: a missing line reads as empty and ends as 0 or an empty text.
 * DOOR.SYS gives a birth date instead of an age, so its reader also needs the current date.
 */
#include "drops/drop_file.h"

#include "door/fixed_text.h"
#include "door/numbers.h"
#include "files/file_calls.h"
#include "files/find_name.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace vantrellis {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Line n (from 1) of the file, without its line end; empty past the end.
class Lines {
public:
    explicit Lines(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::size_t lf = bytes.find('\n');
            std::string_view line = bytes.substr(0, lf);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines_.push_back(line);
            // Stopping here without adding a line means a final LF does not produce an extra empty
            // one.
            if (lf == std::string_view::npos)
                break;
            bytes.remove_prefix(lf + 1);
        }
    }
    std::string_view operator[](std::size_t n) const
    {
        return n >= 1 && n <= lines_.size() ? lines_[n - 1] : std::string_view{};
    }

private:
    // Views into the caller's bytes, which must outlive this object; the readers copy texts out
    // before returning.
    std::vector<std::string_view> lines_;
};

// A count as boards write it: leading blanks, decimal digits (leading
// zeros too); a sign or no digits gives 0.  Capped at a billion, years
// beyond any time limit.
double count(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    double value = 0;
    // The cap is applied at each digit, so a long run of digits stays at 1e9 instead of growing.
    for (; i < line.size() && is_digit(line[i]); ++i)
        value = std::min(value * 10 + (line[i] - '0'), 1e9);
    return value;
}

double seconds_from_minutes(std::string_view line) { return 60.0 * count(line); }

std::string_view first_word(std::string_view s)
{
    // With no blank or comma, end is npos and substr keeps the whole text; "38400 BAUD" gives
    // "38400".
    const std::size_t end = s.find_first_of(" ,");
    return s.substr(0, end);
}

// Leading digits of `s` as a number; -1 when there are none or too many.
int digits_at(std::string_view s, std::size_t& pos, std::size_t max_digits)
{
    int value = 0;
    std::size_t n = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        // One digit too many rejects the whole number: with a limit of 2, "123" gives -1, not 12.
        if (++n > max_digits)
            return -1;
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return n == 0 ? -1 : value;
}

}  // namespace

std::optional<DropKind> drop_kind(std::string_view file_name)
{
    if (same_ignoring_case(file_name, "chain.txt"))
        return DropKind::chain;
    if (same_ignoring_case(file_name, "door32.sys"))
        return DropKind::door32;
    if (same_ignoring_case(file_name, "door.sys"))
        return DropKind::door_sys;
    // The size test comes first: it makes index 7 and substr(8) valid.
    if (file_name.size() == 12 && same_ignoring_case(file_name.substr(0, 7), "dorinfo") &&
        is_digit(file_name[7]) && same_ignoring_case(file_name.substr(8), ".def"))
        return DropKind::dorinfo;
    return std::nullopt;
}

int age_on(std::string_view birth, Date today)
{
    std::size_t pos = 0;
    const int month = digits_at(birth, pos, 2);
    // A missing month arrives as -1 and fails the range test; pos steps over the slash only after
    // the bounds check.
    if (month < 1 || month > 12 || pos >= birth.size() || birth[pos++] != '/')
        return 0;
    const int day = digits_at(birth, pos, 2);
    if (day < 1 || day > 31 || pos >= birth.size() || birth[pos++] != '/')
        return 0;
    const std::size_t year_start = pos;
    int year = digits_at(birth, pos, 4);
    const std::size_t year_digits = pos - year_start;
    if (year < 0 || (year_digits != 2 && year_digits != 4))
        return 0;
    const bool birthday_passed = month < today.month || (month == today.month && day <= today.day);
    if (year_digits == 2) {
        // With today 10 March 2024, "05/20/80" first becomes 2080, then 1980, and the age is 43;
        // "03/11/24" is still to come this year, so it becomes 1924 and gives 99.
        year += today.year - today.year % 100;
        if (year > today.year || (year == today.year && !birthday_passed))
            year -= 100;
    }
    const int age = today.year - year - (birthday_passed ? 0 : 1);
    // A four-digit year after today's would give a negative age.
    return age < 0 ? 0 : age;
}

CallerValues read_door32(std::string_view bytes)
{
    const Lines line(bytes);
    CallerValues v;
    v.incom = parse_int16(line[1]) != 0;
    copy_text(line[3], v.curspeed);
    v.usernum = parse_int16(line[5]);
    copy_text(line[6], v.realname);
    copy_text(line[7].empty() ? line[6] : line[7], v.name);
    v.sl = parse_int16(line[8]);
    v.timeallowed = seconds_from_minutes(line[9]);
    v.okansi = parse_int16(line[10]) != 0;
    return v;
}

CallerValues read_door_sys(std::string_view bytes, Date today)
{
    const Lines line(bytes);
    CallerValues v;
    const std::string_view full = line[10];
    const std::string_view alias = line[36];
    // Synchronet's chat handle is the alias cut to 8 characters: the
    // whole alias is on line 10 then.
    const bool cut_alias = alias == full.substr(0, 8);
    copy_text(alias.empty() || cut_alias ? full : alias, v.name);
    copy_text(full, v.realname);
    // Only port 0, with or without the colon, counts as local; an empty line gives 1.
    v.incom = !same_ignoring_case(first_word(line[1]), "COM0:") &&
              !same_ignoring_case(first_word(line[1]), "COM0");
    copy_text(first_word(line[2]), v.curspeed);
    v.sl = parse_int16(line[15]);
    copy_text(line[17], v.laston);
    const std::string_view seconds = line[18];
    const std::size_t first = seconds.find_first_not_of(' ');
    const bool has_seconds = first != std::string_view::npos && is_digit(seconds[first]);
    v.timeallowed = has_seconds ? count(seconds) : seconds_from_minutes(line[19]);
    v.okansi = same_ignoring_case(line[20], "GR");
    v.screenlines = parse_int16(line[21]);
    v.usernum = parse_int16(line[26]);
    v.age = static_cast<std::int16_t>(age_on(line[32], today));
    return v;
}

CallerValues read_dorinfo(std::string_view bytes)
{
    const Lines line(bytes);
    CallerValues v;
    std::string name(line[7]);
    if (!line[8].empty())
        name.append(" ").append(line[8]);
    copy_text(name, v.name);
    copy_text(name, v.realname);
    v.incom = !same_ignoring_case(line[4], "COM0");
    copy_text(first_word(line[5]), v.curspeed);
    v.okansi = parse_int16(line[10]) != 0;
    v.sl = parse_int16(line[11]);
    v.timeallowed = seconds_from_minutes(line[12]);
    return v;
}

Date local_today()
{
    const std::time_t now = file_calls().time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

}  // namespace vantrellis
