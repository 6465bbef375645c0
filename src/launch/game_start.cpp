/*
 * Finds the game and replaces the launcher with it. An ignored signal stays ignored across an
 * exec, so exec() first puts back the SIGXFSZ setting the constructor saved.
 */
#include "launch/game_start.h"

#include "files/file_calls.h"
#include "files/own_place.h"
#include "files/path_parts.h"
#include "files/refusal.h"

#include <cerrno>
#include <unistd.h>

namespace vantrellis {

GameStart::GameStart()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &board_xfsz_);
}

std::string GameStart::game_beside_launcher()
{
    std::string game = join_path(own_directory(), "vantrellis");
    if (file_calls().access(game.c_str(), X_OK) != 0)
        throw Refusal{"the game is not beside the launcher", game};
    return game;
}

void GameStart::exec(const std::string& game, const char* option) const
{
    char name[] = "vantrellis";
    // A null `option` ends the list early, leaving the game only its name.
    char* const argv[] = {name, const_cast<char*>(option), nullptr};
    ::sigaction(SIGXFSZ, &board_xfsz_, nullptr);
    ::execv(game.c_str(), argv);
    // Reached only when execv failed, as success does not return.
    throw Refusal{"cannot start the game", game, errno};
}

}  // namespace vantrellis
