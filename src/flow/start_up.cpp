#include "flow/game.h"

#include "door/door_file.h"
#include "door/fixed_text.h"
#include "flow/texts.h"

#include <cerrno>

namespace vantrellis {

void start_up(Console& con, Game& g)
{
    int zots = 0;
    char door_path[path_capacity];
    if (!find_name(".", "chain.txt", door_path, sizeof door_path) ||
        !read_in_data(door_path, g.caller))
        con.showtext(text(Say::no_door_file));

    if (g.caller.okansi != 0)
        con.clearscreen();
    con.showtext(text(Say::welcome));
    con.showtext(text(Say::brought_by));
    con.showtext(text(Say::sysop_of));
    con.showtext(board_number);
    con.showtext(text(Say::sysop_end));

    find_player_file(nullptr, g.data_path, sizeof g.data_path);
    // The search takes no lock; the placeholder's write takes the file's
    // lock itself, and closing the file gives it up before anything more
    // is written to the caller.  A node that finds no file and then loses
    // the race to create it to another node goes on as if it had found
    // the file: that node's file is the one there.
    bool found_file = g.df.opendatafile(g.data_path, "r");
    if (!found_file && !g.df.opendatafile(g.data_path, "w") && g.df.open_failure().error == EEXIST)
        found_file = g.df.opendatafile(g.data_path, "r");
    if (found_file) {
        con.showtext(text(Say::loading));
        zots = g.df.findperson(g.caller.name, g.p);
    } else {
        con.showtext(text(Say::initializing));
        setplaceholder(g.p);
        g.df.writeperson(g.p);
    }
    g.open_failure = g.df.open_failure();
    g.seen = g.df.seen();
    g.seen.found = zots != 0;
    g.df.closedatafile();

    if (zots != 0)
        con.showtext(text(Say::welcome_back), fixed_text(g.caller.name, sizeof g.caller.name));
}

Ending serve_caller(Console& con, Game& g)
{
    start_up(con, g);
    return newperson(con, g);
}

}  // namespace vantrellis
