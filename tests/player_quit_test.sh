#!/usr/bin/env bash
# A quit request from the winning move on keeps the won time: every way a quit comes (the window
# closed, SIGINT, SIGTERM, SIGHUP, SIGQUIT, a signal repeated) during the fade after the move,
# and the ways at the name entry and on the table, each saves the entry with the name typed so
# far (an empty one as Enter stores it, "N O B O D Y") before the program ends with status 0 and
# the credits. A quit while another program holds the score file's lock waits for the lock,
# whatever signals follow, and saves then.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool flock

start_xvfb

# Starts a game in DIR and makes the winning move of difficulty 1: the fade after it is
# running when this returns. Every wait is for what the game's timing log tells.
win_a_game() {
    local dir=$1
    start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log"
    keys Escape
    await_log "$dir/timing.log" "screen menu" 15
    keys z 1 s
    await_log "$dir/timing.log" "screen game" 15
    keys Return Right Return
    await_log "$dir/timing.log" "key 13" 5 2 # the winning Enter, read by the game
}

on_the_name_entry() {
    await_log "$1/timing.log" "screen name_entry" 10
}

expect_saved_name() {
    local dir=$1 how=$2 expected=$3
    wait_for_game_end 20
    [ "$game_status" = 0 ] || fail "$how: status $game_status ($(cat "$dir/stderr"))"
    grep -q '^Special thanks to:$' "$dir/stdout" || fail "$how: no credits"
    [ -f "$dir/tumbo.tab" ] || fail "$how: no tumbo.tab"
    [ "$(stat -c %s "$dir/tumbo.tab")" = 2080 ] || fail "$how: tumbo.tab is not 2080 bytes"
    local name time
    name=$(text_at "$dir/tumbo.tab" 0 16)
    time=$(text_at "$dir/tumbo.tab" 16 10)
    [ "$name" = "$expected" ] || fail "$how: level 1's first name is '$name', not '$expected'"
    [[ "$time" =~ ^0:00:[0-2][0-9]\.[0-9]$ ]] || fail "$how: level 1's first time is '$time'"
    [ "$(text_at "$dir/tumbo.tab" 26 16)" = " B R I X" ] || fail "$how: a second entry appeared"
    echo "ok: $how"
}

# Every way, in the fade right after the winning move.
for way in close INT TERM HUP QUIT TERM-TERM; do
    dir=$(fresh_game_dir "fade-$way")
    win_a_game "$dir"
    case $way in
    close) "$build/tools/close_window" "$window" ;;
    TERM-TERM) kill -TERM "$game_pid" && kill -TERM "$game_pid" ;;
    *) kill "-$way" "$game_pid" ;;
    esac
    expect_saved_name "$dir" "$way in the fade after the winning move" "N O B O D Y"
done

# At the name entry and on the table.
dir=$(fresh_game_dir closed)
win_a_game "$dir"
on_the_name_entry "$dir"
xdotool type --delay 120 Qui
await_log "$dir/timing.log" "key 105" 5
"$build/tools/close_window" "$window"
expect_saved_name "$dir" "closing the window during the name entry" Qui

dir=$(fresh_game_dir term)
win_a_game "$dir"
on_the_name_entry "$dir"
xdotool type --delay 120 Sig
keys Return
await_log "$dir/timing.log" "screen table" 5
kill -TERM "$game_pid"
expect_saved_name "$dir" "SIGTERM on the table" Sig

# Another program holds the score file's lock: the quit waits for it, through more signals,
# and the entry is saved once the lock is let go.
dir=$(fresh_game_dir locked)
win_a_game "$dir"
on_the_name_entry "$dir"
timeout 60 flock "$dir/tumbo.tab" sleep 60 &
holder=$!
# Waits until /proc/locks shows a lock on the score file (its device and inode).
await_lock() {
    local inode i
    inode=$(stat -c %i "$dir/tumbo.tab")
    for i in $(seq 100); do
        grep -q "FLOCK.*:$inode " /proc/locks && return 0
        sleep 0.05
    done
    fail "the test's flock never took the lock"
}
await_lock
xdotool type --delay 120 Lok
keys Return Return
kill -TERM "$game_pid"
for i in $(seq 60); do grep -q "waiting for tumbo.tab" "$dir/stderr" && break; sleep 0.1; done
grep -Eq "waiting for tumbo.tab in .*, which process [0-9]+ \((flock|sleep)\) holds locked" "$dir/stderr" ||
    fail "no notice of the wait: $(cat "$dir/stderr")"
kill -TERM "$game_pid"
kill -INT "$game_pid"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the save waited for the lock"
[ "$(text_at "$dir/tumbo.tab" 0 16)" = " B R I X" ] || fail "the entry was written through the lock"
kill "$holder"
pkill -P "$holder" sleep 2>/dev/null || true
expect_saved_name "$dir" "signals while the save waits for a lock" Lok

echo "player quit: all checks passed"
