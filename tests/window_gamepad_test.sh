#!/usr/bin/env bash
# A gamepad in the real window, in English: B through the intro, the shoulder down to
# difficulty 1, A to start, the stick and A to win, A through the name entry (which says that
# the name needs the keyboard), then a game that pauses when the window loses the focus, and
# B back to the menu and out. The gamepad is SDL's virtual joystick in tools/virtual_gamepad,
# which is the game itself with a pad pressed from a FIFO.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool xwininfo import compare convert
[ -x "$build/tools/virtual_gamepad" ] || fail "tools/virtual_gamepad has not been built"

start_xvfb
dir=$(fresh_game_dir pad)
mkdir -p "$dir/en"
cp "$play"/en/*.tmb "$dir/en/"
mkfifo "$dir/pad"
game_binary="$build/tools/virtual_gamepad"
start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_LANG=en TUMBO_TIMING_LOG="$dir/timing.log" \
    VIRTUAL_GAMEPAD="$dir/pad"
exec 3>"$dir/pad"
pad() {
    local control
    for control in "$@"; do
        echo "$control" >&3
        sleep 0.4
    done
}

# What the same moments look like headless, in English at difficulty 1.
expect=$(fresh_game_dir expect)
cp -r "$play/en" "$expect/"
cat >"$expect/script" <<'SCRIPT'
key Esc
wait 5000
key c
key 1
wait 1000
shot menu.png
wait 100
key s
wait 4000
shot game.png
wait 6000
key Esc
wait 2000
key q
SCRIPT
(cd "$expect" && "$build/tumbo-headless" --lang en script >headless.out 2>&1) ||
    fail "tumbo-headless: $(cat "$expect/headless.out")"

sleep 4 # the first picture is up
pad b
sleep 3
pad lb lb lb
await_screen menu "$expect/menu.png" 15
pad a
await_screen game "$expect/game.png" 12
sleep 7 # the clock runs: lift, the stick to the right peg, put down
pad a stick-left a
sleep 3
import -window "$window" "$build/window_gamepad_name_entry.png"
pad a a
sleep 3

# Focus away and back in the menu changes nothing; in a running game it pauses.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus "$root"
sleep 0.5
xdotool windowfocus "$window"
sleep 0.5
grep -q ' key 112$' "$dir/timing.log" && fail "losing the focus in the menu sent a pause"
pad a
sleep 8
pad right # the cursor to the middle peg, with the d-pad
xdotool windowfocus "$root"
sleep 2
grep -q ' key 112$' "$dir/timing.log" || fail "losing the focus in a game did not pause it"
import -window "$window" "$work/paused-1.png"
sleep 1.5
import -window "$window" "$work/paused-2.png"
cp "$work/paused-1.png" "$build/window_gamepad_paused.png"
[ "$(differing_pixels "$work/paused-1.png" "$work/paused-2.png")" = 0 ] ||
    fail "the clock ran on while the window had lost the focus"
xdotool windowfocus "$window"
sleep 0.5
pad a # any button ends the pause
sleep 1.5
pad b # give up
sleep 3
pad b # quit
exec 3>&-
wait_for_game_end 15

[ "$game_status" = 0 ] || fail "the game ended with status $game_status: $(cat "$dir/stderr")"
name=$(text_at "$dir/tumbo.tab" 0 16)
time=$(text_at "$dir/tumbo.tab" 16 10)
[ "$name" = "N O B O D Y" ] || fail "level 1's first name is '$name'"
[[ "$time" =~ ^0:00:[0-2][0-9]\.[0-9]$ ]] || fail "level 1's first time is '$time'"
[ "$(grep -c ' key 112$' "$dir/timing.log")" = 1 ] || fail "not exactly one pause was sent"
echo "gamepad window: all checks passed"
