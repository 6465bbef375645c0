// Which drop file in a node directory is this caller's.
#pragma once

#include "drops/drop_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantrellis {

// A file of the node directory whose name is a drop file's, its kind
// judged once from the name when the directory is listed.
struct DropEntry {
    std::string name;
    DropKind kind = DropKind::chain;
    std::int64_t mtime_ns = 0;  // modification time, nanoseconds
};

// Files written within this span of the newest one are taken as written
// by one board for one call (FAT keeps times to two seconds).
inline constexpr std::int64_t same_call_ns = 2'000'000'000;

// The index of the caller's drop file among `entries`: the newest; among
// those written for the same call,
// chain.txt before DOOR32.SYS before DOOR.SYS before DORINFO<N>.DEF, which
// is the order of what each keeps of the caller.  Nothing when there are
// none.
std::optional<std::size_t> choose_drop(std::span<const DropEntry> entries);

}  // namespace vantrellis
