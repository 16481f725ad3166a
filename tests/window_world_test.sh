#!/usr/bin/env bash
# The world table from the window: a game won with --world sends its replay to a real
# tumbo-server (SQLite, a free port), which proves it and lists it, and tumbo --world-table
# shows it; with the server down the replay waits, the player is told once, and the next start
# with the server up sends it.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool
server="$build/tumbo-server"
[ -x "$server" ] || fail "$server has not been built"

start_xvfb

port_file="$work/port"
server_pid=
start_server() {
    "$server" --listen 127.0.0.1:0 --database "$work/world.sqlite" >"$work/server.out" 2>&1 &
    server_pid=$!
    local i
    for i in $(seq 100); do
        url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/server.out" | head -n 1) && [ -n "$url" ] && return 0
        sleep 0.05
    done
    fail "tumbo-server did not start: $(cat "$work/server.out")"
}
stop_server() { kill "$server_pid" && wait "$server_pid" || true; }
trap 'stop_server 2>/dev/null; cleanup' EXIT

# Wins difficulty 1 in DIR with the arguments given and quits from the menu.
win_and_quit() {
    local dir=$1
    shift
    start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log" -- "$@"
    keys Escape
    await_log "$dir/timing.log" "screen menu" 15
    keys z 1 s
    await_log "$dir/timing.log" "screen game" 15
    keys Return Right Return
    await_log "$dir/timing.log" "screen name_entry" 10
    xdotool type --delay 120 World
    keys Return
    await_log "$dir/timing.log" "screen table" 5
    local menus
    menus=$(log_count "$dir/timing.log" "screen menu")
    keys Return
    await_log "$dir/timing.log" "screen menu" 10 $((menus + 1))
}

listed() { "$build/tumbo" --world "$url" --world-table 1 2>/dev/null | grep -q " World "; }

# --- the server up: the replay goes at once ---------------------------------------------------
start_server
dir=$(fresh_game_dir up)
win_and_quit "$dir" --world "$url"
for i in $(seq 100); do listed && break; sleep 0.1; done
listed || fail "the world table does not list the won game: $("$build/tumbo" --world "$url" --world-table 1 2>&1)"
keys k
wait_for_game_end 15
grep -qx "$(basename "$dir"/replays/*.tumbo-replay)" "$dir/replays/world-sent" ||
    fail "the replay is not noted as sent"

# --- the server down: the replay waits, the player is told, the next start sends it -----------
stop_server
dir=$(fresh_game_dir down)
win_and_quit "$dir" --world "$url"
for i in $(seq 100); do grep -q "cannot take replays now" "$dir/stderr" && break; sleep 0.1; done
grep -q "the world table at $url cannot take replays now" "$dir/stderr" ||
    fail "no notice that the world table could not be reached: $(cat "$dir/stderr")"
keys k
wait_for_game_end 15
[ -s "$dir/replays/world-sent" ] && fail "a replay is noted as sent with the server down"
rm -f "$work/world.sqlite"*
start_server
start_game "$dir" SDL_AUDIODRIVER=dummy -- --world "$url"
for i in $(seq 100); do listed && break; sleep 0.1; done
listed || fail "the replay that waited was not sent at the next start"
keys Escape Escape
wait_for_game_end 15
echo "window world table: all checks passed"
