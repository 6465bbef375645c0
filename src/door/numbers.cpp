/*
 * Turns the text of one line into a number and never fails. Both conversions skip leading white
 * space, take an optional sign and stop at the first byte that does not fit, so text after the
 * number is ignored. The integer one builds its value digit by digit; the other only finds where
 * the number ends and leaves the conversion to strtof.
 */
#include "door/numbers.h"

#include <cstdlib>
#include <cstring>

namespace vantrellis {
namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::size_t skip_space(std::string_view s, std::size_t i)
{
    while (i < s.size() && is_space(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

std::size_t skip_digits(std::string_view s, std::size_t i)
{
    while (i < s.size() && is_digit(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

}  // namespace

std::int16_t parse_int16(std::string_view line)
{
    std::size_t i = skip_space(line, 0);
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    // Each step is cut to 16 bits, so a long number wraps instead of overflowing: 65537 reaches
    // 6553, then 65537, which is kept as 1.
    std::uint16_t value = 0;
    for (; i < line.size() && is_digit(static_cast<unsigned char>(line[i])); ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(line[i] - '0'));
    if (negative)
        value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

double parse_single(std::string_view line)
{
    const std::size_t start = skip_space(line, 0);
    std::size_t i = start;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        ++i;
    const std::size_t int_end = skip_digits(line, i);
    std::size_t end = int_end;
    bool digits = int_end > i;
    if (end < line.size() && line[end] == '.') {
        const std::size_t frac_end = skip_digits(line, end + 1);
        // Digits on either side of the point are enough: "5." and ".5" are numbers, "." alone is
        // not.
        digits = digits || frac_end > end + 1;
        end = frac_end;
    }
    if (!digits)
        return 0.0;
    if (end < line.size() && (line[end] == 'e' || line[end] == 'E')) {
        std::size_t j = end + 1;
        if (j < line.size() && (line[j] == '+' || line[j] == '-'))
            ++j;
        const std::size_t exp_end = skip_digits(line, j);
        // Without a digit the e stays outside the number, so "2e+" reads as 2.
        if (exp_end > j)
            end = exp_end;
    }
    // A line is at most the 1024 bytes of the file.
    char number[1025];
    // strtof needs a zero byte, which a view lacks; given only this span, it cannot take "0x10" as
    // hexadecimal or "inf" as infinity.
    const std::size_t length = end - start;
    std::memcpy(number, line.data() + start, length);
    number[length] = '\0';
    return static_cast<double>(std::strtof(number, nullptr));
}

}  // namespace vantrellis
