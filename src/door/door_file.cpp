#include "door/door_file.h"

#include "door/fixed_text.h"
#include "door/numbers.h"
#include "files/file_calls.h"
#include "files/retry.h"

#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

constexpr int used_lines = 21;

using Lines = std::string_view[used_lines];

// Each CR becomes a zero byte and the line after it starts two bytes on,
// whatever the byte right after the CR is.
void split_cr(char* buf, std::size_t len, Lines lines)
{
    std::size_t starts[used_lines] = {};
    int n = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (buf[i] != '\r')
            continue;
        buf[i] = '\0';
        if (++n < used_lines)
            starts[n] = i + 2;
    }
    for (int line = 1; line < used_lines && line <= n; ++line) {
        const std::size_t s = starts[line];
        lines[line] = s < len ? fixed_text(buf + s, len - s) : std::string_view{};
    }
    lines[0] = fixed_text(buf, len);
}

void split_lf(const char* buf, std::size_t len, Lines lines)
{
    std::size_t start = 0;
    for (int line = 0; line < used_lines && start <= len; ++line) {
        const void* lf = std::memchr(buf + start, '\n', len - start);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf) : len;
        const std::size_t next = end + 1;
        // A CR before the LF, or a lone CR at the very end of the data, is
        // part of the line end, as in a CR LF file.
        if (end > start && buf[end - 1] == '\r')
            --end;
        lines[line] = fixed_text(buf + start, end - start);
        if (!lf)
            break;
        start = next;
    }
}

// Boards that end lines in LF alone (Synchronet; WWIV, with one CR LF line
// among them) leave an LF with no CR before it; CR LF files never do.
bool has_bare_lf(const char* buf, std::size_t len)
{
    for (const char* at = buf; (at = static_cast<const char*>(std::memchr(at, '\n', len - (at - buf)))); ++at)
        if (at == buf || at[-1] != '\r')
            return true;
    return false;
}

}  // namespace

void parse_door_info(const unsigned char* bytes, std::size_t count, CallerValues& out)
{
    char buf[door_read_limit];
    const std::size_t len = count < door_read_limit ? count : door_read_limit;
    if (len > 0)
        std::memcpy(buf, bytes, len);

    Lines lines = {};
    if (has_bare_lf(buf, len))
        split_lf(buf, len, lines);
    else
        split_cr(buf, len, lines);

    out.usernum = parse_int16(lines[0]);
    copy_text(lines[1], out.name);
    copy_text(lines[2], out.realname);
    copy_text(lines[3], out.callsign);
    out.age = parse_int16(lines[4]);
    out.sex = lines[5].empty() ? '\0' : lines[5][0];
    out.gold = parse_single(lines[6]);
    copy_text(lines[7], out.laston);
    out.screenchars = parse_int16(lines[8]);
    out.screenlines = parse_int16(lines[9]);
    out.sl = parse_int16(lines[10]);
    out.so = parse_int16(lines[11]);
    out.cs = parse_int16(lines[12]);
    out.okansi = parse_int16(lines[13]);
    out.incom = parse_int16(lines[14]);
    out.timeallowed = parse_single(lines[15]);
    copy_text(lines[16], out.gfiles);
    copy_text(lines[17], out.data);
    // sysoplog is the gfiles directory followed by the file name of line 18.
    const std::size_t front = std::strlen(out.gfiles);
    std::memcpy(out.sysoplog, out.gfiles, front);
    copy_text(lines[18], out.sysoplog + front, sizeof out.sysoplog - front);
    copy_text(lines[19], out.curspeed);
    out.comport = parse_int16(lines[20]);
}

bool read_in_data(const char* fn, CallerValues& out)
{
    const FileCalls& calls = file_calls();
    const int fd = calls.open(fn, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0)
        return false;
    struct stat st;
    if (calls.fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        calls.close(fd);
        return false;
    }
    unsigned char buf[door_read_limit];
    std::size_t len = 0;
    while (len < sizeof buf) {
        const ssize_t n = retry_on_eintr([&] { return calls.read(fd, buf + len, sizeof buf - len); });
        if (n <= 0)
            break;
        len += static_cast<std::size_t>(n);
    }
    calls.close(fd);
    parse_door_info(buf, len, out);
    return true;
}

}  // namespace vantrellis
