// Any bytes as a door file: no read or write out of bounds (the sanitizers
// watch), and every text ends within its capacity.
#include "door/door_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <std::size_t N>
void check_text(const char (&text)[N])
{
    if (!std::memchr(text, 0, N))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantrellis::CallerValues v;
    vantrellis::parse_door_info(data, size, v);
    check_text(v.name);
    check_text(v.realname);
    check_text(v.callsign);
    check_text(v.laston);
    check_text(v.gfiles);
    check_text(v.data);
    check_text(v.sysoplog);
    check_text(v.curspeed);
    // sysoplog starts with gfiles.
    if (std::strncmp(v.sysoplog, v.gfiles, std::strlen(v.gfiles)) != 0)
        std::abort();
    return 0;
}
