#!/usr/bin/env bash
# The rooms include only the floors below them (scripts/check-floors), and the check itself
# catches what is planted in a copy of the sources: an upward include, the seam reached from the
# game, a system header in a program room, the server reaching past the verifier's call.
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

# The game reaches the machine only through the console: the seam and system headers are
# refused there, whichever of the program's rooms plants them.
for planted in 'game/play.cpp:#include "host/host.h":includes host/host.h' \
    'console/files.cpp:#include <unistd.h>:includes <unistd.h>' \
    'screen/picture.cpp:#include <sys/stat.h>:includes <sys/stat.h>' \
    'shell/menu.cpp:#include <SDL.h>:includes <SDL.h>'; do
    IFS=: read -r file line expected <<<"$planted"
    rm -rf "$work/plant" && mkdir "$work/plant" && cp -r src "$work/plant/"
    echo "$line" >>"$work/plant/src/$file"
    if scripts/check-floors "$work/plant/src" >"$work/plant-out"; then
        echo "FAIL: $line in $file went unnoticed"
        status=1
    fi
    grep -qF "$file $expected" "$work/plant-out" || {
        echo "FAIL: $line in $file was not named: $(cat "$work/plant-out")"
        status=1
    }
done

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
