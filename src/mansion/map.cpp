/*
 * Holds the mansion as constant data: a row for each room with its header and six exits, and the
 * numbered texts some exits show. Rows are found by position, so they must stand in the order of
 * Room (Room::patio is 4, the fifth row), and the exits within a row in the order of
 * direction_keys. The walk turns a key into a column with direction_index and acts on the Exit it
 * finds there. Nothing checks the row order at compile time, so a new room needs its enumerator,
 * its row and room_count changed together.
 */
#include "mansion/map.h"

namespace vantrellis {
namespace {

// The only exit whose room is read; its message number stays 0, the unused entry.
constexpr Exit go(Room to) { return {Outcome::move, to, 0}; }
// The number is an index into room_messages and must be 1 to 14: msg(11), south of the bathroom,
// gives "You see the toilet." Room::entrance merely fills the field, as in the exits below, and
// moves nobody.
constexpr Exit msg(std::uint8_t n) { return {Outcome::message, Room::entrance, n}; }
// Message 1 follows the blocked-way text, which already ends its line, so it has no leading
// newline as the others do.
constexpr Exit blocked_msg(std::uint8_t n) { return {Outcome::blocked_message, Room::entrance, n}; }
constexpr Exit blk{Outcome::blocked, Room::entrance, 0};
constexpr Exit non{Outcome::none, Room::entrance, 0};
// Stands only south of the back patio, whose other exits lead nowhere; the rooms it can lead to
// are written in the walk, not here.
constexpr Exit doors{Outcome::door_choice, Room::entrance, 0};

using R = Room;

}  // namespace

// clang-format off
const std::array<RoomInfo, room_count> rooms = {{
    //                                                                   N                  S                 E                  W                 U                D
    {"entrance", "\n\nYou are in the Entrance Hall\n",                     {go(R::stairs),    blocked_msg(1),   go(R::ballroom),   go(R::living),    non,             non}},
    {"ballroom", "\n\nYou are in the ballroom\n",                          {go(R::patio),     msg(2),           msg(2),            go(R::entrance),  non,             non}},
    {"stairs",   "\n\nYou are at the bottom of a staircase.\n",            {blk,              go(R::entrance),  blk,               blk,              go(R::landing),  msg(3)}},
    {"living",   "\n\nYou are in the living room.\n",                      {go(R::dining),    msg(2),           go(R::entrance),   go(R::study),     non,             non}},
    {"patio",    "\n\nYou are outside on the patio.\n",                    {msg(4),           go(R::ballroom),  msg(5),            msg(6),           non,             non}},
    {"landing",  "\n\nYou are on the landing at the top of the stairs.\n", {blk,              blk,              blk,               blk,              msg(7),          go(R::stairs)}},
    {"dining",   "\n\nYou are in the vast dining hall.\n",                 {go(R::backpat),   go(R::living),    go(R::kitchen),    blk,              non,             non}},
    {"study",    "\n\nYou are in the study.\n",                            {go(R::green),     blk,              go(R::living),     blk,              non,             non}},
    {"green",    "\n\nYou are now in the greenhouse.\n",                   {go(R::backpat),   go(R::study),     blk,               blk,              non,             non}},
    {"kitchen",  "\n\nYou are in the kitchen.\n",                          {go(R::drive),     go(R::bath),      go(R::pantry),     go(R::dining),    non,             non}},
    {"drive",    "\n\nYou are on the driveway.\n",                         {msg(8),           go(R::kitchen),   msg(9),            msg(10),          non,             non}},
    {"bath",     "\n\nYou are in the bathroom.\n",                         {go(R::kitchen),   msg(11),          msg(12),           msg(13),          non,             non}},
    {"pantry",   "\n\nYou are in the pantry.\n",                           {blk,              blk,              blk,               go(R::kitchen),   non,             non}},
    {"backpat",  "\n\nYou are on the back patio.\n",                       {blk,              doors,            msg(14),           msg(14),          non,             non}},
}};
// clang-format on

const std::array<std::string_view, 15> room_messages = {
    "",
    "A locked door blocks your exit.",
    "\nThere are only barred windows here.",
    "\nYou are already down.",
    "\nA huge wall of shrubbery blocks your way!",
    "\nYou wouldn't survive the drop off the patio.",
    "\nYou can't walk through the side of the house!",
    "\nYou are already up!",
    "\nA huge iron fence blocks your way.",
    "\nA huge locked gate blocks your way.",
    "\nYou can't get through the bushes.",
    "\nYou see the toilet.",
    "\nYou see yourself in the mirror.",
    "\nOoo! See the pretty wallpaper!",
    "\nThere are bushes in your way.",
};

// Expects a key already folded to upper case: 'W' gives 3, while 'w' gives -1. Keys from 0x80 up
// are negative as signed char and match nothing.
int direction_index(signed char key)
{
    for (std::size_t i = 0; i < direction_keys.size(); ++i)
        if (direction_keys[i] == key)
            return static_cast<int>(i);
    return -1;
}

}  // namespace vantrellis
