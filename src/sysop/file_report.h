// Everything the sysop's tool says about a player file, in one place: the
// rows of a listing, the verdict of a check and the account of a change.
// Each function returns lines without their line ends.
#pragma once

#include "sysop/file_health.h"
#include "sysop/file_rewrite.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrellis {

// Where the tool's lines go, one at a time, without their line ends.
using LineOut = std::function<void(const std::string&)>;

// One row per record as the game reads it, then a count (`tsv`: rows of
// number, name, sex, age and kind, tab-separated, and nothing else): a
// second reading of the file `h` was assessed from.
void list_rows(ByteSource& source, const FileHealth& h, bool tsv, const LineOut& out);
std::vector<std::string> list_rows(std::string_view file, bool tsv);

// What the game will do with the file; the last line says whether it is
// healthy.
std::vector<std::string> verdict(const FileHealth& health, std::string_view path);

// What a repair changes, before it is done.
std::vector<std::string> repair_plan_lines(const FileHealth& health, const Repair& repair);

// What a removal changes, before it is done.
std::vector<std::string> removal_lines(const Removal& removal, const std::string& name);

}  // namespace vantrellis
