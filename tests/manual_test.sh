#!/bin/sh
# manual_test.sh PAGE...: each manual page formats without one warning.
# groff reports warnings on standard error but still exits 0, so any
# output at all fails.
set -eu
status=0
for page in "$@"; do
    out=$(groff -ww -man -z "$page" 2>&1) || status=1
    if [ -n "$out" ]; then
        printf '%s\n' "$out"
        status=1
    fi
done
exit "$status"
