// Any bytes as a DOOR32.SYS, a DOOR.SYS or a DORINFO<N>.DEF: no read or
// write out of bounds (the sanitizers watch), and the chain.txt made from
// each has its 21 lines, within the bytes the game reads, and gives the
// game back the same name and ANSI flag.
#include "drops/chain_writer.h"
#include "door/door_file.h"
#include "drops/drop_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(const vantrellis::CallerValues& v)
{
    const std::string chain = vantrellis::chain_text(v);
    if (std::count(chain.begin(), chain.end(), '\r') != 21 ||
        std::count(chain.begin(), chain.end(), '\n') != 21 ||
        chain.size() > vantrellis::door_read_limit)
        std::abort();
    vantrellis::CallerValues back;
    vantrellis::parse_door_info(reinterpret_cast<const unsigned char*>(chain.data()),
                                chain.size(), back);
    const std::string_view name(v.name);
    if (name.substr(0, name.find_first_of(std::string_view("\r\n", 2))) != back.name ||
        (v.okansi != 0) != (back.okansi != 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The call's date comes from the input too, so odd days are tried.
    const vantrellis::Date today{size > 0 ? 1900 + data[0] : 2026, size > 1 ? 1 + data[1] % 12 : 12,
                                 size > 2 ? 1 + data[2] % 31 : 22};
    check(vantrellis::read_door32(bytes));
    check(vantrellis::read_door_sys(bytes, today));
    check(vantrellis::read_dorinfo(bytes));
    const int age = vantrellis::age_on(bytes.substr(0, 16), today);
    if (age < 0 || age > today.year)
        std::abort();
    return 0;
}
