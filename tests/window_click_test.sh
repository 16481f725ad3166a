#!/usr/bin/env bash
# A one-disc game won in the real window by two left clicks on the pegs' columns, no key in the
# game: the name typed after it must be in the score file. The clicks land in the window's own
# pixels, at its whole-number scale, so they reach the game only through the picture's layout.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool

start_xvfb
dir=$(fresh_game_dir clicks)
start_game "$dir" SDL_AUDIODRIVER=dummy
scale=$(window_scale)

# click X: a left click on frame column X, well down the picture.
click() {
    xdotool mousemove --window "$window" $(($1 * scale + scale / 2)) $((300 * scale))
    xdotool click 1
    sleep 0.5
}

keys Escape
sleep 3
click 130 # the menu has no pegs: nothing happens
keys z 1
sleep 2
keys s
sleep 10  # the fade and the countdown are over, the clock runs
click 130 # lift the disc on the left peg
click 510 # put it on the right peg: won
sleep 3
xdotool type --delay 120 Clicker
keys Return
sleep 0.5
keys Return
sleep 3
keys k
wait_for_game_end 15
[ "$game_status" = 0 ] || fail "the game ended with status $game_status: $(cat "$dir/stderr")"

table="$dir/tumbo.tab"
[ -f "$table" ] || fail "no tumbo.tab: the clicks did not win the game"
name=$(text_at "$table" 0 16)
[ "$name" = Clicker ] || fail "level 1's first name is '$name', not 'Clicker'"
echo "window clicks: all checks passed"
