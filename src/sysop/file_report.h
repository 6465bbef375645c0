// Everything the sysop's tool says about a player file, in one place: the
// count after a listing, the verdict of a check and the account of a
// change.  Each function returns lines without their line ends.
#pragma once

#include "sysop/file_health.h"
#include "sysop/file_rewrite.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// The lines after a listing's table: the count, and what the game reads
// of the file besides whole records.
std::vector<std::string> listing_end(const Assessment& health);

// What the game will do with the file; the last line says whether it is
// healthy.
std::vector<std::string> verdict(const Assessment& health, std::string_view path);

// What a repair changes, before it is done.
std::vector<std::string> repair_plan_lines(const Assessment& health, const Repair& repair);

// What a removal changes, before it is done.
std::vector<std::string> removal_lines(const Removal& removal, const std::string& name);

}  // namespace vantrellis
