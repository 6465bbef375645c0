#!/bin/sh
# The node launcher, run as boards run it: GAME is the built game, LAUNCHER
# the script; both are copied into a door directory whose path has spaces.
set -eu
game=$1
launcher=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() {  # check WHAT COMMAND...
    what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

door="$tmp/door dir"
mkdir -p "$door/corvane"
cp "$game" "$door/vantrellis"
cp "$launcher" "$door/vantrellis-door"

# An upper-case CHAIN.TXT is copied byte for byte; the default data
# directory is the corvane beside the launcher.
node="$tmp/node one"
mkdir -p "$node"
printf '1\nAnn\nAnn A\nAA\n30\nF\n0\n\n80\n24\n10\n10\n0\n1\n0\n60\n\n\n\n38400\r\n1\n' >"$node/CHAIN.TXT"
printf 'yq' | setsid "$door/vantrellis-door" "$node" >"$tmp/out1"
check "CHAIN.TXT copied unchanged" cmp -s "$node/CHAIN.TXT" "$node/vantrellis-run/chain.txt"
check "corvane linked to the shared directory" \
    test "$(readlink "$node/vantrellis-run/corvane")" = "$door/corvane"
check "the caller played" grep -q 'Welcome, Ann\.' "$tmp/out1"
check "the caller was stored in the shared file" test "$(wc -c <"$door/corvane/corvane.dat")" -eq 1748

# The run directory is reused: the next run welcomes Ann back.
printf 'n' | setsid "$door/vantrellis-door" "$node" >"$tmp/out2"
check "run directory reused, caller welcomed back" grep -q 'Welcome back, Ann\.' "$tmp/out2"

# The drop file's own path works as well as its directory.
printf 'n' | setsid "$door/vantrellis-door" "$node/CHAIN.TXT" >"$tmp/out2b"
check "drop file path accepted" grep -q 'Welcome back, Ann\.' "$tmp/out2b"

# A DOOR32.SYS alone becomes a chain.txt with the values that map.
node2="$tmp/node two"
mkdir -p "$node2" "$tmp/data"
printf '2\r\n12\r\n57600\r\nSome Board 1.0\r\n42\r\nBob Real\r\nBobby\r\n55\r\n45\r\n1\r\n3\r\n' >"$node2/door32.sys"
printf 'n' | setsid "$door/vantrellis-door" "$node2" "$tmp/data" >"$tmp/out3"
printf '42\r\nBobby\r\nBob Real\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n0\r\n55\r\n0\r\n0\r\n1\r\n1\r\n2700\r\n\r\n\r\n\r\n57600\r\n0\r\n' >"$tmp/want32"
check "DOOR32.SYS mapped to chain.txt" cmp -s "$tmp/want32" "$node2/vantrellis-run/chain.txt"
check "ANSI from DOOR32.SYS clears the screen" grep -q "$(printf '\033')\[2J" "$tmp/out3"
check "explicit data directory used" test -f "$tmp/data/corvane.dat"

# DOOR.SYS: handle from line 36 (else the name of line 10), ANSI from GR.
node3="$tmp/node three"
mkdir -p "$node3"
i=1
while [ $i -le 52 ]; do
    case $i in
    2) v=19200 ;; 10) v="Carol Full" ;; 15) v=30 ;; 17) v=12/01/26 ;; 18) v=1800 ;;
    20) v=GR ;; 21) v=25 ;; 26) v=9 ;; 36) v=Caz ;; *) v=x ;;
    esac
    printf '%s\r\n' "$v"
    i=$((i + 1))
done >"$node3/DOOR.SYS"
printf 'n' | setsid "$door/vantrellis-door" "$node3" "$tmp/data" >"$tmp/out4"
check "DOOR.SYS mapped to chain.txt" test "$(sed -n '1p;2p;14p;16p;20p' "$node3/vantrellis-run/chain.txt" | tr -d '\r' | tr '\n' ,)" = "9,Caz,1,1800,19200,"

# No door file: a clear message on stderr, a non-zero status, nothing made.
node4="$tmp/node four"
mkdir -p "$node4"
status=0
setsid "$door/vantrellis-door" "$node4" </dev/null >"$tmp/out5" 2>"$tmp/err5" || status=$?
check "missing door file: non-zero status" test "$status" -ne 0
check "missing door file: message on stderr" grep -q 'no door file' "$tmp/err5"
check "missing door file: nothing shown, nothing made" test ! -s "$tmp/out5" -a ! -e "$node4/vantrellis-run"
status=0
"$door/vantrellis-door" "$tmp/no such dir" </dev/null 2>"$tmp/err6" || status=$?
check "missing drop directory: non-zero status and message" test "$status" -ne 0 -a -s "$tmp/err6"

echo "launcher: $failures failed"
[ "$failures" -eq 0 ]
