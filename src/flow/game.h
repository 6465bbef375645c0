// One caller's run, from the door file to the walk.
#pragma once

#include "console/console.h"
#include "door/caller_values.h"
#include "files/failure.h"
#include "files/find_name.h"
#include "mansion/walk.h"
#include "store/data_file.h"
#include "records/player_path.h"
#include "records/person.h"
#include "records/store_rule.h"

namespace vantrellis {

struct Game {
    CallerValues caller;
    person p{};
    DataFile df;
    signed char cho = 0;

    // Where the player file is, as found at start-up.
    char data_path[path_capacity] = {};
    // What the start-up saw of the player file, for storing a new caller,
    // and why it could open none, if so.
    SearchResult seen;
    Failure open_failure;
};

// The banner's last line names the board's dial-up number, a build setting.
extern const char board_number[];

// Reads the door file, shows the banner, looks the caller up in the player
// file (creating it when it does not exist) and greets a caller found.
void start_up(Console& con, Game& g);

// Asks whether the caller wants to play; on yes stores a new caller, tells
// the story and walks.  Returns when the run has to end.
Ending newperson(Console& con, Game& g);

// The whole run in the current directory.
Ending serve_caller(Console& con, Game& g);

}  // namespace vantrellis
