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

# The server reaches the program only through the verifier's call.
mkdir "$work/server-src" && cp -r src "$work/server-src/"
mkdir -p "$work/server-src/src/server"
echo '#include "host/host.h"' >"$work/server-src/src/server/planted.cpp"
if scripts/check-floors "$work/server-src/src" >"$work/server-out"; then
    echo "FAIL: the server including the host seam went unnoticed"
    status=1
fi
grep -q 'server/planted.cpp includes host/host.h' "$work/server-out" || {
    echo "FAIL: the server's include of the host seam was not named"
    status=1
}
exit $status
