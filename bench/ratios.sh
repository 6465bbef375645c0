#!/bin/sh
# Builds the programs and prints, from one run, the ratios against
# `cat FILE >/dev/null` of the whole runs that read a large player file:
# the game's search of 1,000,000 records, of the same holding 12 and 720
# line breaks a record and as callers write them (line breaks at irregular
# places), and the sysop tool's list of 1,000,000 records
# (bench/ratio_runs.cpp).  ratios.sh [ROUNDS]; exits 1 when a target is
# missed.  Builds in build/ratios (VANTRELLIS_JOBS jobs, default all
# cores); needs about 2.5 GB free in /tmp.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/ratios
cmake -S "$root" -B "$build" -DVANTRELLIS_BENCH=ON -DVANTRELLIS_WERROR=ON -DVANTRELLIS_TESTS=OFF >/dev/null
cmake --build "$build" -j "${VANTRELLIS_JOBS:-$(nproc)}" --target vantrellis vantrellis-players ratio_runs >/dev/null
"$build/bench/ratio_runs" "$build/vantrellis-players" "$build/vantrellis" "${1:-9}"
