#!/bin/sh
# Builds the game and the benchmarks, then prints the in-process figures
# and the whole-run table (the game side by side with cat, /bin/true and dd).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVANTRELLIS_BENCH=ON \
    -DVANTRELLIS_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" -j "$(nproc)" >/dev/null
"$root/build/bench/bench/micro_bench" --benchmark_min_time=0.2
"$root/build/bench/bench/whole_runs" "$root/build/bench/vantrellis" "${1:-21}"
