#!/bin/sh
# wwiv-setup.sh SRC BUILD DEST PORT: lays out a WWIV 5 board in DEST from the
# source tree SRC (its install/ files) and the build BUILD (bbs, wwivd,
# wwivconfig built with ninja), initialized by wwivconfig, its daemon wwivd
# taking telnet on 127.0.0.1:PORT (the build's net code bound to the
# loopback interface), owned by the user bbs.  No users yet: the first
# caller to apply with NEW becomes the sysop (#1).  The system password is
# wwivconfig's default, SYSOP.  Run by hand, as root; the chain is then
# added as the sysop guide says.
set -eu
# shellcheck source=tests/boards/setup-common.sh
. "$(dirname "$0")/setup-common.sh"
src=$1
build=$2
dest=$3
port=$4
for program in bbs/bbs wwivd/wwivd wwivconfig/wwivconfig; do
    [ -x "$build/$program" ] || refuse "no $program in $build"
done
command -v unzip >/dev/null || refuse "wwivconfig needs unzip"
begin_board "$dest"

mkdir -p "$dest"
cp "$build/bbs/bbs" "$build/wwivd/wwivd" "$build/wwivconfig/wwivconfig" "$dest/"
# wwivconfig unpacks these archives into the board on its first run, as a
# release's installer leaves them.
for part in gfiles scripts data menus regions zip-city; do
    (cd "$src/install/$part" && zip -qr "$dest/$part.zip" .)
done
(cd "$src/install/inifiles" && zip -qr "$dest/inifiles.zip" .)
(cd "$dest" && ./wwivconfig --initialize)

# Telnet on PORT; no SSH, binkp or HTTP; several calls at once from this
# machine, without blocking it as a flood nor asking a DNS block list.
python3 - "$dest/data/wwivd.json" "$port" <<'EOF'
import json, sys
path, port = sys.argv[1], int(sys.argv[2])
with open(path) as f:
    config = json.load(f)
d = config["wwivd"]
d.update(telnet_port=port, ssh_port=-1, binkp_port=-1, http_port=-1)
d["blocking"].update(max_concurrent_sessions=8, auto_blocklist=False, use_dns_rbl=False)
with open(path, "w") as f:
    json.dump(config, f, indent=4)
EOF
# Four hours a day for every security level, so that a day of tries does
# not run out of the new users' ten minutes.
python3 - "$dest/data/sl.json" <<'EOF'
import json, sys
path = sys.argv[1]
with open(path) as f:
    config = json.load(f)
for level in config["sl"]:
    level["value"].update(time_per_day=240, time_per_logon=240)
with open(path, "w") as f:
    json.dump(config, f, indent=4)
EOF
chown -R bbs:bbs "$dest"
echo "wwiv-setup: $dest ready; start it with: cd $dest && runuser -u bbs -- ./wwivd"
