// The mansion: fourteen rooms, their headers, and what each of the six
// direction keys does in each room.  The whole world is the table in
// map.cpp; the walk only looks things up here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrellis {

enum class Room : std::uint8_t {
    entrance, ballroom, stairs, living, patio, landing, dining,
    study, green, kitchen, drive, bath, pantry, backpat,
};
inline constexpr int room_count = 14;

enum class Outcome : std::uint8_t {
    none,             // nothing shown, same room
    move,             // on to `to`
    blocked,          // the blocked-way message
    message,          // the room's own message, as a line
    blocked_message,  // the blocked-way message, then the room's message
    door_choice,      // the back patio's two doors
};

struct Exit {
    Outcome kind;
    Room to;                // for move
    std::uint8_t message;   // 1..14, for message and blocked_message
};

// The keys in the order of every room's exits.
inline constexpr std::array<char, 6> direction_keys = {'N', 'S', 'E', 'W', 'U', 'D'};

struct RoomInfo {
    std::string_view id;
    std::string_view header;
    std::array<Exit, 6> exits;
};

extern const std::array<RoomInfo, room_count> rooms;
// Index 1..14; index 0 is unused.
extern const std::array<std::string_view, 15> room_messages;

// The walk's own texts beside the rooms' headers and messages, in one
// table too, so that every text of the mansion can be listed.
enum class WalkSay : std::uint8_t { command_prompt, blocked, help, two_doors, door_prompt };

struct WalkSaying {
    WalkSay id;
    std::string_view text;
};

inline constexpr std::array walk_sayings = {
    WalkSaying{WalkSay::command_prompt, "Command?  "},
    WalkSaying{WalkSay::blocked, "\nYou can't go that way!\n"},
    WalkSaying{WalkSay::help,
               "\nGame Commands:\nN North\nS South\nE East\nW West\n? Help\nU Up\nD Down\nQ Quit\n"},
    WalkSaying{WalkSay::two_doors,
               "\n\nThere are two doors, left to the dining room, right to the greenhouse.\n"},
    WalkSaying{WalkSay::door_prompt, "Which door? (L or R)  "},
};

// In the order of WalkSay, so a text is found by its place.
constexpr bool walk_sayings_in_order()
{
    for (std::size_t i = 0; i < walk_sayings.size(); ++i)
        if (static_cast<std::size_t>(walk_sayings[i].id) != i)
            return false;
    return true;
}
static_assert(walk_sayings_in_order());

constexpr std::string_view text(WalkSay id) { return walk_sayings[static_cast<std::size_t>(id)].text; }

inline const RoomInfo& room_info(Room r) { return rooms[static_cast<std::size_t>(r)]; }

// Index into direction_keys for an upper-case key, or -1.
int direction_index(signed char key);

}  // namespace vantrellis
