#include "mansion/walk.h"

#include "mansion/map.h"

namespace vantrellis {
namespace {

constexpr std::string_view command_prompt = "Command?  ";
constexpr std::string_view blocked_text = "\nYou can't go that way!\n";

// Reads one key, folded; false when the caller has gone.
bool read_command(Console& con, signed char& cho)
{
    const int key = con.getkey();
    if (key == key_hangup)
        return false;
    cho = upcase(static_cast<signed char>(key));
    return true;
}

void help(Console& con)
{
    con.showtext("\nGame Commands:\n");
    con.showtext("N North\n");
    con.showtext("S South\n");
    con.showtext("E East\n");
    con.showtext("W West\n");
    con.showtext("? Help\n");
    con.showtext("U Up\n");
    con.showtext("D Down\n");
    con.showtext("Q Quit\n");
}

void nogo(Console& con)
{
    con.showtext(blocked_text);
}

}  // namespace

Ending play(Console& con, signed char& cho)
{
    Room room = Room::entrance;
    for (;;) {
        const RoomInfo& here = room_info(room);
        con.showtext(here.header);
        con.showtext(command_prompt);
        if (!read_command(con, cho))
            return Ending::hangup;
        if (cho == '?') {
            help(con);
            continue;
        }
        if (cho == 'Q')
            return Ending::quit;
        const int dir = direction_index(cho);
        if (dir < 0)
            continue;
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
            con.showline(two_doors_text);
            con.showtext(door_prompt);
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
