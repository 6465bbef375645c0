/*
 * Picks one entry in two passes. The first finds the newest time; the second drops entries too far
 * behind it and ranks the rest by kind, then time, then name. The window hangs from the newest
 * time, so it cannot be applied until all entries have been seen.
 */
#include "drops/drop_choice.h"

namespace vantrellis {
namespace {

// The lower number wins.
int preference(DropKind kind)
{
    switch (kind) {
    case DropKind::chain:
        return 0;
    case DropKind::door32:
        return 1;
    case DropKind::door_sys:
        return 2;
    case DropKind::dorinfo:
        return 3;
    }
    return 4;
}

}  // namespace

std::optional<std::size_t> choose_drop(std::span<const DropEntry> entries)
{
    std::optional<std::int64_t> newest;
    for (const DropEntry& e : entries)
        if (!newest || e.mtime_ns > *newest)
            newest = e.mtime_ns;
    if (!newest)
        return std::nullopt;

    std::optional<std::size_t> best;
    int best_preference = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A gap of exactly two seconds still counts: with the newest at 10 s, an entry at 8 s
        // stays and one at 7.9 s goes.
        if (*newest - entries[i].mtime_ns > same_call_ns)
            continue;
        const int p = preference(entries[i].kind);
        // Equal kinds (CHAIN.TXT beside chain.txt): the newer, then the
        // smaller name, so the choice never depends on directory order.
        const bool better = !best || p < best_preference ||
                            (p == best_preference &&
                             (entries[i].mtime_ns > entries[*best].mtime_ns ||
                              (entries[i].mtime_ns == entries[*best].mtime_ns &&
                               entries[i].name < entries[*best].name)));
        if (better) {
            best = i;
            best_preference = p;
        }
    }
    return best;
}

}  // namespace vantrellis
