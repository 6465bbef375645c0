#!/bin/sh
# magicka-setup.sh SRC DEST PORT: lays out a Magicka board in DEST from the
# source tree SRC with its magicka built (make -f Makefile.linux magicka in
# src/, the listeners bound to the loopback interface), as the tree's own
# setup.sh does, without its questions: telnet on 127.0.0.1:PORT only,
# IPv4, no IP guard (the tries call often from one address), owned by the
# user bbs.  No users yet: callers apply with "new".  Run by hand, as root;
# the door is then added as the sysop guide says.
set -eu
# shellcheck source=tests/boards/setup-common.sh
. "$(dirname "$0")/setup-common.sh"
src=$1
dest=$2
port=$3
[ -x "$src/magicka" ] || refuse "no built magicka in $src"
begin_board "$dest"

mkdir -p "$dest/logs" "$dest/msgs" "$dest/files/misc" "$dest/doors"
cp "$src/magicka" "$dest/"
cp -r "$src/dist/ansis" "$src/dist/config" "$src/dist/menus" "$src/dist/scripts" \
    "$src/dist/magicka.strings" "$dest/"
for f in config/bbs.ini config/localmail.ini config/filesgen.ini config/happynet.ini \
    scripts/login_stanza.lua; do
    sed -i "s@/home/andrew/MagickaBBS@$dest@g" "$dest/$f"
done
sed -i -e "s/^Telnet Port = .*/Telnet Port = $port/" \
    -e "s/^Enable IPv6 = .*/Enable IPv6 = false/" \
    -e "s/^IP Guard Enable = .*/IP Guard Enable = false/" \
    -e "s/^MagiChat Server = /; MagiChat Server = /" "$dest/config/bbs.ini"
chown -R bbs:bbs "$dest"
echo "magicka-setup: $dest ready; start it with: cd $dest && runuser -u bbs -- ./magicka config/bbs.ini"
