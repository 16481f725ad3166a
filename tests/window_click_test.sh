#!/usr/bin/env bash
# A one-disc game won in the real window by two left clicks on the pegs' columns, no key in the
# game: the name typed after it must be in the score file. The clicks land in the window's own
# pixels, at its whole-number scale, so they reach the game only through the picture's layout.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool

start_xvfb
dir=$(fresh_game_dir clicks)
start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log"
scale=$(window_scale)
log="$dir/timing.log"

# click X: a left click on frame column X, well down the picture.
click() {
    xdotool mousemove --window "$window" $(($1 * scale + scale / 2)) $((300 * scale))
    xdotool click 1
}

keys Escape
await_log "$log" "screen menu" 15
click 130 # the menu has no pegs: nothing happens
keys z
await_log "$log" "screen level" 10
menus=$(log_count "$log" "screen menu")
keys 1
await_log "$log" "screen menu" 10 $((menus + 1)) # the difficulty is taken, the menu is back
keys s
await_log "$log" "screen game" 15 # the fade and the countdown are over, the clock runs
click 130 # lift the disc on the left peg
click 510 # put it on the right peg: won
await_log "$log" "screen name_entry" 10
xdotool type --delay 120 Clicker
keys Return
await_log "$log" "screen table" 5
menus=$(log_count "$log" "screen menu")
keys Return
await_log "$log" "screen menu" 10 $((menus + 1)) # the entry is saved by then
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the game ended with status $game_status: $(cat "$dir/stderr")"

table="$dir/tumbo.tab"
[ -f "$table" ] || fail "no tumbo.tab: the clicks did not win the game"
name=$(text_at "$table" 0 16)
[ "$name" = Clicker ] || fail "level 1's first name is '$name', not 'Clicker'"
echo "window clicks: all checks passed"
