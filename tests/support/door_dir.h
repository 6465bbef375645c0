// The door as a sysop unpacks it: the game, the launcher and the tool side
// by side with the shared "corvane" directory.
#pragma once

#include <string>

namespace vantrellis::testing {

// A sample drop file from tests/drop-files, as a board writes it.
std::string drop_fixture(const std::string& name);

// Copies the built game, launcher and sysop's tool into `dir` (made when
// missing), with an empty "corvane" beside them.
void make_door_dir(const std::string& dir);

// Sets a file's modification time `seconds` into the past.
void make_older(const std::string& path, long seconds);

}  // namespace vantrellis::testing
