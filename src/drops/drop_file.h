// The drop files other boards write instead of chain.txt: DOOR32.SYS,
// DOOR.SYS (the 52-line layout) and DORINFO<N>.DEF.  Each reader takes the
// file's bytes and gives the caller values a chain.txt can carry, texts cut
// to their capacities.  Lines end in LF, with or without a CR before it.
#pragma once

#include "door/caller_values.h"

#include <optional>
#include <string_view>

namespace vantrellis {

enum class DropKind { chain, door32, door_sys, dorinfo };

// The kind a file name stands for, letter case ignored: "chain.txt",
// "door32.sys", "door.sys", "dorinfo<digit>.def"; nothing for any other.
std::optional<DropKind> drop_kind(std::string_view file_name);

struct Date {
    int year = 0;   // four digits
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
};

// Whole years from `birth` ("MM/DD/YY", or "MM/DD/YYYY") to `today`; a
// two-digit year is taken in the latest century that does not put the
// birth after today.  0 for anything that is not such a date.
int age_on(std::string_view birth, Date today);

// Today's date by the local clock (file_calls().time), for DOOR.SYS ages.
Date local_today();

CallerValues read_door32(std::string_view bytes);
CallerValues read_door_sys(std::string_view bytes, Date today);
CallerValues read_dorinfo(std::string_view bytes);

}  // namespace vantrellis
