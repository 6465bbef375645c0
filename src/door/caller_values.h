// What the board tells us about the caller, set once at start from the door
// file and never changed afterwards.  Zero or empty until then.
#pragma once

#include <cstdint>

namespace vantrellis {

struct CallerValues {
    std::int16_t usernum = 0;
    char name[81] = {};
    char realname[81] = {};
    char callsign[10] = {};
    std::int16_t age = 0;
    char sex = 0;
    double gold = 0.0;
    char laston[81] = {};
    std::int16_t screenchars = 0;
    std::int16_t screenlines = 0;
    std::int16_t sl = 0;
    std::int16_t so = 0;
    std::int16_t cs = 0;
    std::int16_t okansi = 0;
    std::int16_t incom = 0;
    double timeallowed = 0.0;
    char gfiles[81] = {};
    char data[81] = {};
    char sysoplog[81] = {};
    char curspeed[81] = {};
    std::int16_t comport = 0;
};

}  // namespace vantrellis
