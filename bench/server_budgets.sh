#!/usr/bin/env bash
# bench/server_budgets.sh BUILD_DIR: the world-table server's budgets, measured on this machine
# with bench/server_load against tumbo-server and the game's own verifier, on 8-disc games that
# play as the game plays them (tests/server/replay_maker.h):
#   one server on 2 cores over SQLite: 8-disc submissions a second (>= 2,000), the 99th
#   percentile at 500 a second (<= 50 ms), table reads a second (>= 20,000), peak RSS with the
#   share of its verifier processes (<= 30 MB); over PostgreSQL: two servers together against
#   one (>= 1.7 times).
# With 10 cores or more each server has 2 of its own, the load client 4 and PostgreSQL the rest;
# on a smaller machine they all share the cores, and the figures say less.
# SERVER_LOAD_REPLAY=FILE sends an 8-disc replay the game recorded instead (each under a name of
# its own); SERVER_BENCH_SERVER=BUILD_DIR/tumbo-server-double measures the server around a
# verifier double that spends 0.3 ms of CPU on each replay. SERVER_BENCH_OPTIONS are added to
# every server's command line (--verifiers 0 measures a server proving in its own process).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
server=${SERVER_BENCH_SERVER:-$build/tumbo-server}
case $(basename "$server") in
tumbo-server-double) verifier="a verifier double spinning 0.3 ms of CPU a replay" ;;
*) verifier="the game's own verifier, on ${SERVER_LOAD_REPLAY:-8-disc games made as the game plays them}" ;;
esac
load=$build/bench/server_load
seconds=${SERVER_BENCH_SECONDS:-10}
[ -x "$server" ] && [ -x "$load" ] || { echo "server_budgets: build $(basename "$server") and server_load first (make bench)"; exit 1; }

cores=$(nproc)
if [ "$cores" -ge 10 ]; then
    pin_a=(taskset -c 0,1) pin_b=(taskset -c 2,3) pin_load=(taskset -c 4-7)
    pin_db=(taskset -c "8-$((cores - 1))")
    placing="each server on 2 cores of its own, the load client on 4, PostgreSQL on $((cores - 8))"
else
    pin_a=() pin_b=() pin_load=() pin_db=()
    placing="servers, load client and PostgreSQL sharing all $cores cores"
fi

work=$(mktemp -d /tmp/tumbo-server-bench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -d "$work/pg" ] && "$here/../tests/server/pg-cluster" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# start NAME DATABASE PIN...: starts a server and sets $port once it serves.
start() {
    local name=$1 database=$2
    shift 2
    # shellcheck disable=SC2086 # the options are words
    TUMBO_VERIFY_COST_US=300 "$@" "$server" --listen 127.0.0.1:0 --database "$database" \
        --submissions-per-minute 0 ${SERVER_BENCH_OPTIONS:-} >"$work/$name.log" 2>&1 &
    pids+=($!)
    last_pid=$!
    for _ in $(seq 1 1000); do
        port=$(sed -n 's|.*serving http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/$name.log")
        [ -n "$port" ] && return 0
        kill -0 "$last_pid" 2>/dev/null || break
        sleep 0.01
    done
    echo "server_budgets: $name did not start"; cat "$work/$name.log"; exit 1
}

field() { sed -n "s/\(^\|.* \)$1 \([0-9.]*\).*/\2/p" <<<"$2"; }

# The pids of a process's children.
children() {
    awk -v parent="$1" '{ sub(/^.*\) /, ""); if ($2 == parent) { split(FILENAME, p, "/"); print p[3] } }' \
        /proc/[0-9]*/stat 2>/dev/null || true
}

# The server's helpers (its spawner and the verifiers it forked): how many verifiers, and the
# proportional share (Pss) of their memory in all, in kB: what they add to the server's own.
helpers_memory() {
    local spawner verifier kb=0 count=0
    for spawner in $(children "$1"); do
        for verifier in $spawner $(children "$spawner"); do
            [ "$verifier" = "$spawner" ] || count=$((count + 1))
            kb=$((kb + $(sed -n 's/^Pss:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$verifier/smaps_rollup")))
        done
    done
    echo "$count $kb"
}

start sqlite "$work/world.sqlite" "${pin_a[@]}"
sqlite_pid=$last_pid
submit=$("${pin_load[@]}" "$load" "$port" submit 32 "$seconds")
steady=$("${pin_load[@]}" "$load" "$port" submit 32 "$seconds" 500 s)
reads=$("${pin_load[@]}" "$load" "$port" read 16 "$seconds")
rss_kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$sqlite_pid/status")
read -r verifiers helpers_kb <<<"$(helpers_memory "$sqlite_pid")"
entries=$(field answered "$submit")

# A port nothing answers on, for PostgreSQL.
pg_port=$((20000 + RANDOM % 20000))
while (exec 3<>"/dev/tcp/127.0.0.1/$pg_port") 2>/dev/null; do pg_port=$((pg_port + 1)); done
"${pin_db[@]}" "$here/../tests/server/pg-cluster" start "$work/pg" "$pg_port" >"$work/pg.url"
url=$(cat "$work/pg.url")
psql -q "$url" -c 'CREATE DATABASE two' >/dev/null
start one "$url" "${pin_a[@]}"
one=$("${pin_load[@]}" "$load" "$port" submit 64 "$seconds" 0 a)
kill "$last_pid"
two_url=${url%/*}/two
start first "$two_url" "${pin_a[@]}"
port_a=$port
start second "$two_url" "${pin_b[@]}"
port_b=$port
"${pin_load[@]}" "$load" "$port_a" submit 64 "$seconds" 0 b >"$work/two-a.out" &
load_a=$!
"${pin_load[@]}" "$load" "$port_b" submit 64 "$seconds" 0 c >"$work/two-b.out"
wait "$load_a"
one_rate=$(field per_second "$one")
two_rate=$(awk -v a="$(field per_second "$(cat "$work/two-a.out")")" \
    -v b="$(field per_second "$(cat "$work/two-b.out")")" 'BEGIN { print a + b }')

echo "Measured $(date -u +%Y-%m-%d) on $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $placing;"
echo "$verifier, $seconds s a figure."
echo
echo "| Figure | Value | Budget |"
echo "|---|---|---|"
echo "| Verified 8-disc submissions a second, one server, SQLite ($entries entries written) | $(field per_second "$submit") | >= 2,000 |"
echo "| At 500 submissions a second: median / 99th percentile | $(field p50_ms "$steady") ms / $(field p99_ms "$steady") ms | p99 <= 50 ms |"
echo "| Table reads a second (best ten of difficulty 8) | $(field per_second "$reads") | >= 20,000 |"
echo "| Peak RSS of the server, and the share of its $verifiers verifier processes and their spawner | $((rss_kb / 1024)) MB + $(awk -v kb="$helpers_kb" 'BEGIN { printf "%.1f", kb / 1024 }') MB | <= 30 MB in all |"
echo "| Submissions a second over PostgreSQL, one server | $one_rate | |"
echo "| Submissions a second over PostgreSQL, two servers on one database | $two_rate ($(awk -v a="$two_rate" -v b="$one_rate" 'BEGIN { printf "%.2f", a / b }') times one) | >= 1.7 times one |"
