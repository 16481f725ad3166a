#!/usr/bin/env bash
# The rooms include only the floors below them (scripts/check-floors), and the check itself
# catches an upward include planted in a copy of the sources.
set -u
cd "${TUMBO_SOURCE_DIR:?}"
status=0
scripts/check-floors src || status=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r src "$work/"
echo '#include "shell/program.h"' >>"$work/src/console/console.cpp"
if scripts/check-floors "$work/src" >"$work/out"; then
    echo "FAIL: an upward include from the console into the shell went unnoticed"
    status=1
fi
grep -q 'console/console.cpp includes shell/program.h' "$work/out" || {
    echo "FAIL: the upward include was not named"
    status=1
}
exit $status
