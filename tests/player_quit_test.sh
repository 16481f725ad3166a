#!/usr/bin/env bash
# A quit request on the score table screen keeps the won entry: the window closed while the name
# is being typed saves the name typed so far, SIGTERM after the name was confirmed saves it, and
# SIGINT before anything was typed saves the empty name as Enter would ("N O B O D Y"). Each run
# ends with status 0 and the credits, as any quit from outside does.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool

start_xvfb

# Starts a game in DIR, wins difficulty 1 and leaves the player on the name entry.
win_a_game() {
    start_game "$1" SDL_AUDIODRIVER=dummy
    keys Escape
    sleep 3
    keys z 1
    sleep 1
    keys s
    sleep 8 # the countdown is over and the clock runs
    keys Return Right Return
    sleep 3
    kill -0 "$game_pid" 2>/dev/null || fail "tumbo ended after the won game"
}

expect_saved_name() {
    local dir=$1 how=$2 expected=$3
    wait_for_game_end 10
    [ "$game_status" = 0 ] || fail "$how on the table gave status $game_status"
    grep -q '^Special thanks to:$' "$dir/stdout" || fail "$how on the table printed no credits"
    [ -f "$dir/tumbo.tab" ] || fail "$how on the table left no tumbo.tab"
    [ "$(stat -c %s "$dir/tumbo.tab")" = 2080 ] || fail "tumbo.tab is not 2080 bytes after $how"
    local name time
    name=$(text_at "$dir/tumbo.tab" 0 16)
    time=$(text_at "$dir/tumbo.tab" 16 10)
    [ "$name" = "$expected" ] || fail "$how: level 1's first name is '$name', not '$expected'"
    [[ "$time" =~ ^0:00:[0-2][0-9]\.[0-9]$ ]] || fail "$how: level 1's first time is '$time'"
    [ "$(text_at "$dir/tumbo.tab" 26 16)" = " B R I X" ] || fail "$how: a second entry appeared"
}

dir=$(fresh_game_dir closed)
win_a_game "$dir"
xdotool type --delay 120 Qui
sleep 0.5
"$build/tools/close_window" "$window"
expect_saved_name "$dir" "closing the window" Qui

dir=$(fresh_game_dir term)
win_a_game "$dir"
xdotool type --delay 120 Sig
keys Return
sleep 0.5
kill -TERM "$game_pid"
expect_saved_name "$dir" "SIGTERM" Sig

dir=$(fresh_game_dir int)
win_a_game "$dir"
kill -INT "$game_pid"
expect_saved_name "$dir" "SIGINT" "N O B O D Y"

echo "player quit: all checks passed"
