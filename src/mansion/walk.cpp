/*
 * Runs the mansion as a loop over one current room: show its header and prompt, read a key, look
 * up the exit, act on it. The map's tables decide what a direction does; only help, quitting and
 * the back patio's doors are settled here. Each key goes through read_command, whose false result
 * ends the walk as a hangup.
 */
#include "mansion/walk.h"

#include "mansion/map.h"

namespace vantrellis {
namespace {

// Reads one key, folded; false when the caller has gone.
bool read_command(Console& con, signed char& cho)
{
    // Compared as an int, before the cast narrows it, so that a hangup cannot be mistaken for a
    // key. On hangup `cho` keeps the key before.
    const int key = con.getkey();
    if (key == key_hangup)
        return false;
    cho = upcase(static_cast<signed char>(key));
    return true;
}

void help(Console& con)
{
    con.showtext(text(WalkSay::help));
}

void nogo(Console& con)
{
    con.showtext(text(WalkSay::blocked));
}

}  // namespace

Ending play(Console& con, signed char& cho)
{
    Room room = Room::entrance;
    for (;;) {
        const RoomInfo& here = room_info(room);
        con.showtext(here.header);
        con.showtext(text(WalkSay::command_prompt));
        if (!read_command(con, cho))
            return Ending::hangup;
        if (cho == '?') {
            help(con);
            continue;
        }
        if (cho == 'Q')
            return Ending::quit;
        const int dir = direction_index(cho);
        // An unknown key gets no complaint; the header and prompt just appear again.
        if (dir < 0)
            continue;
        // In the Entrance Hall 'n' is folded to 'N', index 0, whose exit moves to the stairs.
        const Exit& exit = here.exits[static_cast<std::size_t>(dir)];
        switch (exit.kind) {
        case Outcome::none:
            break;
        case Outcome::move:
            room = exit.to;
            break;
        case Outcome::blocked:
            nogo(con);
            break;
        case Outcome::message:
            con.showline(room_messages[exit.message]);
            break;
        case Outcome::blocked_message:
            nogo(con);
            con.showline(room_messages[exit.message]);
            break;
        case Outcome::door_choice:
            con.showtext(text(WalkSay::two_doors));
            con.showtext(text(WalkSay::door_prompt));
            // This key overwrites `cho` and is no command: Q or ? here, like anything but L and R,
            // leaves the caller on the back patio.
            if (!read_command(con, cho))
                return Ending::hangup;
            if (cho == 'L')
                room = Room::dining;
            else if (cho == 'R')
                room = Room::green;
            break;
        }
    }
}

}  // namespace vantrellis
