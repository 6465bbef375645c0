#!/bin/sh
# Builds the game without static linking (so that the benchmark's lock
# timer can be preloaded into it) and prints whether every new caller is
# stored exactly once, and the longest lock wait, at board scale: 1,000
# nodes on an empty data directory, 500 on 100 and on 1,000,000 records,
# 50 at a time beside the sysop tool's remove and repair in a loop.  Needs
# about 1 GB free in /tmp.  RUNS (default 3) runs of each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTRELLIS_STORES_BUILD:-$root/build/stores}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTRELLIS_BENCH=ON \
    -DVANTRELLIS_TESTS=OFF -DVANTRELLIS_STATIC=OFF >/dev/null
cmake --build "$build" -j "${VANTRELLIS_JOBS:-$(nproc)}" >/dev/null
"$build/bench/stores_runs" "${VANTRELLIS_STORES_GAME:-$build/vantrellis}" \
    "${VANTRELLIS_STORES_TOOL:-$build/vantrellis-players}" "$build/bench/liblock_waits.so" "${1:-3}"
