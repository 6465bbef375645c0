// The sample drop files in tests/drop-files, as each board writes them, and
// the caller each stands for.
#pragma once

#include "drops/drop_file.h"

namespace vantrellis::testing {

struct DropFixture {
    const char* file;
    DropKind kind;
    const char* name;  // as the player file knows the caller
    int okansi;
    double seconds;    // time left
    int age;           // on 22 December 2026
};

inline constexpr DropFixture drop_fixtures[] = {
    {"synchronet-CHAIN.TXT", DropKind::chain, "ZED KAPPA", 1, 2700, 35},
    {"synchronet-DOOR32.SYS", DropKind::door32, "Zed Kappa", 1, 2700, 0},
    // The chat handle on line 36 is the alias cut to 8 characters.
    {"synchronet-DOOR.SYS", DropKind::door_sys, "Zed Kappa", 1, 2700, 35},
    {"wwiv-chain.txt", DropKind::chain, "WREN", 1, 2700, 41},
    // WWIV writes seconds where the layout has minutes.
    {"wwiv-door32.sys", DropKind::door32, "WREN", 1, 2700 * 60.0, 0},
    {"wwiv-door.sys", DropKind::door_sys, "WREN", 1, 2700, 35},
    {"enigma-door32.sys", DropKind::door32, "pell", 1, 546 * 60.0, 0},
    {"enigma-DOOR.SYS", DropKind::door_sys, "pell", 1, 2700, 35},
    {"magicka-door32.sys", DropKind::door32, "quin", 1, 3600, 0},
    {"magicka-door.sys", DropKind::door_sys, "quin", 1, 3600, 35},
    {"magicka-dorinfo1.def", DropKind::dorinfo, "Quin Abernathy", 1, 3600, 0},
    {"mystic-door32.sys", DropKind::door32, "Oda", 0, 1800, 0},
    {"mystic-DOOR.SYS", DropKind::door_sys, "Oda", 0, 1800, 62},
    {"talisman-DORINFO1.DEF", DropKind::dorinfo, "Ines Harrowgate", 1, 1500, 0},
};

}  // namespace vantrellis::testing
