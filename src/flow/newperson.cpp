#include "flow/game.h"

#include "records/append.h"

#include <cstring>

namespace vantrellis {
namespace {

// A caller who was not found is kept, so the next run welcomes them back.
void store_new_caller(Game& g)
{
    if (new_caller_is_stored(g.seen, g.p))
        append_new_caller(g.data_path, g.seen, g.p);
}

}  // namespace

Ending newperson(Console& con, Game& g)
{
    con.showtext("You are a new prospect.\n");
    const std::size_t name_length = std::strlen(g.caller.name);
    std::memcpy(g.p.name, g.caller.name, name_length + 1);
    g.p.sex = g.caller.sex;
    con.showtext("Would you like to play?\n");
    const int key = con.getkey();
    if (key == key_hangup)
        return Ending::hangup;
    g.cho = static_cast<signed char>(key);
    if (g.cho == 'N' || g.cho == 'n') {
        con.showtext("\nToo bad. C-ya!\n");
        return Ending::quit;
    }
    con.showtext("\nOh Joy of Joys! You are going to play!\n\n");
    g.p.set_age(g.caller.age);
    store_new_caller(g);
    con.showtext("Welcome, %s.\n", fixed_text(g.p.name, sizeof g.p.name));
    con.showtext("Have fun and enjoy the game!\n\n");
    con.showtext("You have just stepped into a large seemingly abandoned mansion. You are\n");
    con.showtext("standing in the entrace hall. Suddenly the large heavy front door swings\n");
    con.showtext("shut behind you and locks itself. You must explore this huge structure\n");
    con.showtext("and try to find your way home. You may need to pick up some seemingly useless\n");
    con.showtext("items on the way.");
    con.showtext("\n\n");
    return play(con, g.cho);
}

}  // namespace vantrellis
