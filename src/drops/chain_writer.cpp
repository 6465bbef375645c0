/*
 * Builds the whole door file in memory, one appended line for each value. The order of the calls
 * is the format: the values carry no labels, so a line left out or moved would shift every value
 * after it. An empty value therefore still writes its line end.
 */
#include "drops/chain_writer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace vantrellis {
namespace {

void text_line(std::string& out, const char* text)
{
    std::string_view t(text);
    t = t.substr(0, t.find_first_of(std::string_view("\r\n", 2)));
    out.append(t).append("\r\n");
}

void number_line(std::string& out, long long n) { out.append(std::to_string(n)).append("\r\n"); }

// Whole seconds; a time limit needs no fraction.
void seconds_line(std::string& out, double seconds)
{
    // A negative time or a NaN fails the comparison and gives 0; 90.9 gives 90.
    number_line(out, seconds > 0 ? static_cast<long long>(seconds) : 0);
}

}  // namespace

std::string chain_text(const CallerValues& v)
{
    std::string out;
    number_line(out, v.usernum);
    text_line(out, v.name);
    text_line(out, v.realname);
    text_line(out, v.callsign);
    number_line(out, v.age);
    const char sex[2] = {v.sex == '\r' || v.sex == '\n' ? '\0' : v.sex, '\0'};
    text_line(out, sex);
    // This text stays when gold is infinite or not a number, so the line always holds digits.
    char gold[32] = "0.00";
    if (std::isfinite(v.gold))
        std::snprintf(gold, sizeof gold, "%.2f", v.gold);
    text_line(out, gold);
    text_line(out, v.laston);
    number_line(out, v.screenchars);
    number_line(out, v.screenlines);
    number_line(out, v.sl);
    number_line(out, v.so);
    number_line(out, v.cs);
    number_line(out, v.okansi);
    number_line(out, v.incom);
    seconds_line(out, v.timeallowed);
    text_line(out, v.gfiles);
    text_line(out, v.data);
    // The game makes the log's path from gfiles and this line.
    text_line(out, "");
    text_line(out, v.curspeed);
    number_line(out, v.comport);
    return out;
}

}  // namespace vantrellis
