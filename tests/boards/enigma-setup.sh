#!/bin/sh
# enigma-setup.sh SRC DEST PORT: makes an ENiGMA½ board in DEST, a copy of
# the source tree SRC with its node_modules installed (npm install
# --omit=dev), configured as its own "oputil.js config new" would with the
# board name Brindlemoor (config/config.hjson and the menu files it makes
# from the templates, config/menus/brindlemoor-*.hjson), telnet only, on
# 127.0.0.1:PORT, owned by the user bbs.  No users yet: the first caller to
# apply becomes the sysop.  Run by hand, as root; the door is then added as
# the sysop guide says.
set -eu
# shellcheck source=tests/boards/setup-common.sh
. "$(dirname "$0")/setup-common.sh"
src=$1
dest=$2
port=$3
[ -d "$src/node_modules" ] || refuse "no node_modules in $src (npm install --omit=dev)"
begin_board "$dest"

cp -a "$src" "$dest"
# npm links a local package (node-buffers, given by a path in the source
# tree's package.json), at the top or inside another package's
# node_modules: the copy gets the package itself.  Links within the tree
# (node_modules/.bin) stay.
src_root=$(readlink -f "$src")
(cd "$src" && find node_modules -type l) | while read -r link; do
    target=$(readlink -f "$src/$link")
    case $target in
    "$src_root"/*) ;;
    *)
        rm "$dest/$link"
        cp -r "$target" "$dest/$link"
        ;;
    esac
done
mkdir -p "$dest/config/menus"
(cd "$dest" && node - "$port" <<'EOF'
// What "oputil.js config new" writes, with its questions answered.
const fs = require('fs');
const paths = require('path');
const hjson = require('hjson');
const _ = require('lodash');
const port = parseInt(process.argv[2], 10);
const root = process.cwd();
const board = 'brindlemoor';
const defaults = require(paths.join(root, 'core/config_default'))();
const template = hjson.rt.parse(
    fs.readFileSync(paths.join(root, 'misc/config_template.in.hjson'), 'utf8'));
const direct = {};
['theme', 'users.preAuthIdleLogoutSeconds', 'users.idleLogoutSeconds', 'users.newUserNames',
    'users.failedLogin', 'users.unlockAtEmailPwReset', 'paths.logs', 'loginServers',
    'contentServers', 'fileBase.areaStoragePrefix', 'logging.rotatingFile',
].forEach(key => _.set(direct, key, _.get(defaults, key)));
const config = _.mergeWith(template, direct);
config.general.boardName = 'Brindlemoor';
config.messageConferences = {
    local: { name: 'Local', desc: 'Local Areas', sort: 1, default: true,
        areas: { general: { name: 'General', desc: 'General chit-chat', sort: 1, default: true } } },
};
config.logging.rotatingFile.level = 'info';
config.loginServers.telnet.port = port;
config.loginServers.telnet.address = '127.0.0.1';
config.loginServers.ssh.enabled = false;
config.loginServers.webSocket.ws.enabled = false;
config.loginServers.webSocket.wss.enabled = false;
const parts = ['message_base', 'private_mail', 'login', 'new_user', 'doors', 'file_base',
    'activitypub'];
const includes = parts.map(part => {
    const name = `${board}-${part}.hjson`;
    fs.copyFileSync(paths.join(root, 'misc/menu_templates', `${part}.in.hjson`),
        paths.join(root, 'config/menus', name));
    return name;
});
fs.writeFileSync(paths.join(root, 'config/menus', `${board}-main.hjson`),
    fs.readFileSync(paths.join(root, 'misc/menu_templates/main.in.hjson'), 'utf8')
        .replace(/%INCLUDE_FILES%/g, includes.join('\n\t\t')));
config.general.menuFile = paths.join(root, 'config/menus', `${board}-main.hjson`);
fs.writeFileSync(paths.join(root, 'config/config.hjson'), hjson.stringify(config,
    { bracesSameLine: true, keepWsc: true, quotes: 'min', space: 4 }), 'utf8');
EOF
)
mkdir -p "$dest/doors"
chown -R bbs:bbs "$dest"
echo "enigma-setup: $dest ready; start it with: cd $dest && runuser -u bbs -- node main.js"
