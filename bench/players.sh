#!/bin/sh
# Builds the programs and prints the sysop tool's table at board scale
# (100,000 and 1,000,000 records, or the sizes given) and the game's search
# of files full of line breaks.  Needs about 4 GB free in /tmp.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVANTRELLIS_BENCH=ON \
    -DVANTRELLIS_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" -j "$(nproc)" >/dev/null
"$root/build/bench/bench/players_runs" "$root/build/bench/vantrellis-players" \
    "$root/build/bench/vantrellis" "$@"
