# shellcheck shell=sh
# Sourced by each board's set-up script.
setup=$(basename "$0" .sh)

# Ends the script with one line on standard error.
refuse() {
    echo "$setup: $*" >&2
    exit 1
}

# A board is laid out only in a new directory, owned by the user bbs.
begin_board() {
    [ ! -e "$1" ] || refuse "$1 exists"
    id bbs >/dev/null 2>&1 || useradd --system --user-group --shell /usr/sbin/nologin bbs
}
