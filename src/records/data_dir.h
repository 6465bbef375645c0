// The shared data directory, the one that holds the player file, when the
// sysop names none: the same for the launcher and the sysop's tool.
#pragma once

#include <string>

namespace vantrellis {

// The Debian package's data directory.
inline constexpr const char* debian_data_dir = "/var/games/vantrellis";

struct DefaultDataDir {
    std::string beside;  // the "corvane" directory beside the running program
    bool fell_back;      // there is none: the Debian package's, debian_data_dir
    const std::string& path() const;
};

// The door directory's "corvane" (the programs are in the door directory;
// the name matched ignoring letter case), else /var/games/vantrellis;
// neither need exist.
DefaultDataDir default_data_dir();

}  // namespace vantrellis
