#!/bin/sh
# synchronet-setup.sh SRC DEST PORT: lays out a Synchronet board in DEST from
# a source tree SRC whose src/sbbs3 is built (make RELEASE=1 GIT=NO), with
# only its telnet server, on 127.0.0.1:PORT, no timed events, owned by the
# user bbs, and two callers (Zed Kappa and Ann Orr, password "vantrellis").
# Run by hand, as root; the door is then added as the sysop guide says.
set -eu
# shellcheck source=tests/boards/setup-common.sh
. "$(dirname "$0")/setup-common.sh"
src=$1
dest=$2
port=$3
bin="$src/src/sbbs3/gcc.linux.x64.exe.release"
lib="$src/src/sbbs3/gcc.linux.x64.lib.release"
[ -x "$bin/sbbs" ] || refuse "no built sbbs in $bin"
begin_board "$dest"

mkdir -p "$dest/xtrn" "$dest/data/user" "$dest/data/logs" "$dest/data/msgs" "$dest/data/subs" "$dest/data/dirs"
cp -r "$src/ctrl" "$src/text" "$dest/"
# The exec directory without its door kit (dorkit): not needed here.
mkdir "$dest/exec"
(cd "$src/exec" && tar cf - --exclude=./dorkit .) | (cd "$dest/exec" && tar xf -)
for n in 1 2 3 4; do
    cp -r "$src/node1" "$dest/node$n"
done
cp "$bin"/* "$lib"/* "$dest/exec/"
cp "$src"/src/sbbs3/scfg/gcc.linux.x64.exe.release/scfg "$dest/exec/"
make -s -C "$dest/exec" BAJAPATH="$bin/baja"

# Telnet only, on the loopback interface; no mail, FTP, web or services,
# and no timed events (the stock ones reach out to the internet).
awk -v port="$port" '
    /^\[/ { section = $1 }
    section == "[Global]" && /^\tInterface =/ { print "\tInterface = 127.0.0.1"; next }
    section == "[BBS]" && /^\tTelnetPort =/ { print "\tTelnetPort = " port; next }
    section == "[BBS]" && /^\tOptions =/ { print "\tOptions = XTRN_MINIMIZED | NO_EVENTS"; next }
    section != "[BBS]" && /^\tAutoStart =/ { print "\tAutoStart = false"; next }
    { print }
' "$src/ctrl/sbbs.ini" >"$dest/ctrl/sbbs.ini"

export SBBSCTRL="$dest/ctrl"
"$dest/exec/makeuser" "Zed Kappa" -P vantrellis -R "Zed Kappa" -S 50 -B 01/02/90 -G M
"$dest/exec/makeuser" "Ann Orr" -P vantrellis -R "Ann Orr" -S 50 -B 03/04/91 -G F
chown -R bbs:bbs "$dest"
echo "synchronet-setup: $dest ready; start it with: runuser -u bbs -- env SBBSCTRL=$dest/ctrl $dest/exec/sbbs"
