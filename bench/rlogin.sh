#!/bin/sh
# Builds a release build and runs the door server's benchmark: one rlogin
# caller beside the plain launcher, then 200 and 1,000 callers at once
# through systemd-socket-activate (Debian's systemd package).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVANTRELLIS_BENCH=ON \
    -DVANTRELLIS_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" -j "${VANTRELLIS_JOBS:-$(nproc)}" >/dev/null
"$root/build/bench/bench/rlogin_runs" "$root/build/bench/vantrellis-door" "${1:-21}"
