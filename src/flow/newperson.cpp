#include "flow/game.h"

#include "console/board_log.h"
#include "door/fixed_text.h"
#include "files/escape.h"
#include "flow/texts.h"
#include "store/append.h"

#include <cstring>
#include <string>

namespace vantrellis {
namespace {

// A caller who was not found is kept, so the next run welcomes them back.
// One who cannot be is told to the board's log, with the file and why.
void store_new_caller(Game& g)
{
    Failure why;
    if (new_caller_is_stored(g.seen, g.p))
        append_new_caller(g.data_path, g.seen, g.p, &why);
    else if (!g.seen.found && storable_name(g.p))
        why = why_not_storable(g.seen, g.open_failure);
    if (why.why)
        tell_board("vantrellis: " + escape_bytes(g.data_path) +
                   ": a new caller was not stored: " + why.said());
}

}  // namespace

Ending newperson(Console& con, Game& g)
{
    con.showtext(text(Say::new_prospect));
    const std::size_t name_length = std::strlen(g.caller.name);
    std::memcpy(g.p.name, g.caller.name, name_length + 1);
    g.p.sex = g.caller.sex;
    con.showtext(text(Say::play_question));
    const int key = con.getkey();
    if (key == key_hangup)
        return Ending::hangup;
    g.cho = static_cast<signed char>(key);
    if (g.cho == 'N' || g.cho == 'n') {
        con.showtext(text(Say::refusal));
        return Ending::quit;
    }
    con.showtext(text(Say::joy));
    g.p.set_age(g.caller.age);
    store_new_caller(g);
    con.showtext(text(Say::welcome_new), fixed_text(g.p.name, sizeof g.p.name));
    con.showtext(text(Say::have_fun));
    con.showtext(text(Say::story));
    return play(con, g.cho);
}

}  // namespace vantrellis
