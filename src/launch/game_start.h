// What both of the launcher's modes do around the game: the game found
// beside the launcher, a file-size limit that fails a write instead of
// killing the launcher halfway (SIGXFSZ ignored while it works), and the
// exec, with the board's own SIGXFSZ setting back for the game.
#pragma once

#include <csignal>
#include <string>

namespace vantrellis {

class GameStart {
public:
    // Ignores SIGXFSZ, keeping the board's setting.
    GameStart();
    GameStart(const GameStart&) = delete;
    GameStart& operator=(const GameStart&) = delete;

    // The game's path beside the launcher; throws Refusal when it is not
    // there to run.
    static std::string game_beside_launcher();

    // Becomes `game` with `option` as its one argument (none when null),
    // the board's SIGXFSZ setting back; throws Refusal when it cannot.
    [[noreturn]] void exec(const std::string& game, const char* option) const;

private:
    struct sigaction board_xfsz_ {};
};

}  // namespace vantrellis
