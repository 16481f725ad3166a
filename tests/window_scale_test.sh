#!/usr/bin/env bash
# The real window resized to a size that is no whole multiple of 640 x 480: by default the
# picture fills the largest 4:3 area, every source pixel the same width and height (the window
# equals the headless shot replicated to twice its size and averaged down to the area); with
# --scale integer it stands at scale 1 between black bars, pixel for pixel the headless shot.
# The game scales the picture itself on this X server, which draws in software; asked to, the X
# server scales it at a whole-number scale; without shared memory SDL's window surface takes it;
# each way gives the headless shot replicated pixel for pixel. Full screen with no window manager
# covers the display, and leaving it gives the window back its place and picture.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool import compare convert

start_private_xvfb "$work" 1920x1200x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

# The menu with difficulty 1 chosen, as the headless host draws it.
expect=$(fresh_game_dir expect)
cat >"$expect/script" <<'SCRIPT'
key Esc
wait 5000
key z
key 1
wait 1000
shot menu.png
key k
SCRIPT
headless "$expect" "$expect/script"

# The whole-number scale asked for on the command line.
integer_binary=$work/tumbo-integer
printf '#!/bin/sh\nexec "%s" --scale integer "$@"\n' "$build/tumbo" >"$integer_binary"
chmod +x "$integer_binary"

# menu_at NAME W H: the game's menu in a window resized to W x H, captured in $work/NAME.png;
# $game_binary names the program; further arguments are set in its environment.
menu_at() {
    local name=$1 w=$2 h=$3 dir
    shift 3
    dir=$(fresh_game_dir "$name")
    start_game "$dir" SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log" "$@"
    xdotool windowsize --sync "$window" "$w" "$h"
    keys Escape
    sleep 3
    keys z 1
    sleep 2
    import -window "$window" "$work/$name.png"
    "$build/tools/close_window" "$window"
    wait_for_game_end 10
}

black() { [ "$(convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:)" = 0 ]; }

# Sharp at 1000 x 800: the picture is 1000 x 750 between 25 black rows above and below.
game_binary=$build/tumbo menu_at sharp 1000 800
convert "$expect/menu.png" -scale 200% -scale '1000x750!' "$work/sharp-expected.png"
convert "$work/sharp.png" -crop 1000x750+0+25 +repage "$work/sharp-picture.png"
off=$(compare -metric AE -fuzz 1% "$work/sharp-picture.png" "$work/sharp-expected.png" null: 2>&1 || true)
[ "$off" = 0 ] || fail "the sharp picture differs from the averaged shot in $off pixels"
black "$work/sharp.png" 1000x25+0+0 && black "$work/sharp.png" 1000x25+0+775 ||
    fail "the bars above and below the sharp picture are not black"
grep -q 'renderer none, scaled by the game' "$work/sharp/timing.log" ||
    fail "on an X server without a GPU the game did not scale: $(grep renderer "$work/sharp/timing.log")"

# --scale integer at the same size: the headless shot itself at (180, 160).
game_binary=$integer_binary menu_at integer 1000 800 TUMBO_X_SCALING=1
convert "$work/integer.png" -crop 640x480+180+160 +repage "$work/integer-picture.png"
off=$(differing_pixels "$work/integer-picture.png" "$expect/menu.png")
[ "$off" = 0 ] || fail "--scale integer differs from the headless shot in $off pixels"
black "$work/integer.png" 180x800+0+0 || fail "--scale integer has no black bar on the left"
grep -q 'renderer none, scaled by the X server' "$work/integer/timing.log" ||
    fail "the X server did not scale the picture: $(grep renderer "$work/integer/timing.log")"

# Scale 2, scaled by the X server, by the game itself, and into SDL's window surface.
convert "$expect/menu.png" -scale 200% "$work/double-expected.png"
game_binary=$build/tumbo menu_at double-server 1280 960 TUMBO_X_SCALING=1
game_binary=$build/tumbo menu_at double-game 1280 960 TUMBO_X_SCALING=0
game_binary=$build/tumbo menu_at double-surface 1280 960 TUMBO_X_SHM=0
grep -q 'renderer none, scaled by the X server' "$work/double-server/timing.log" ||
    fail "TUMBO_X_SCALING=1 did not have the X server scale"
grep -q 'renderer none, scaled by the game' "$work/double-game/timing.log" ||
    fail "TUMBO_X_SCALING=0 did not keep the scaling in the game"
grep -q 'renderer none, window surface' "$work/double-surface/timing.log" ||
    fail "TUMBO_X_SHM=0 did not present through SDL's window surface"
for way in server game surface; do
    off=$(differing_pixels "$work/double-$way.png" "$work/double-expected.png")
    [ "$off" = 0 ] || fail "the $way way at scale 2: the window differs in $off pixels"
done

# Full screen on a display with no window manager: the host places the window over the display
# itself. With --scale integer the display shows the headless shot at scale 2 between black
# bars; leaving full screen gives the window back its place, its size and its picture.
dir=$(fresh_game_dir fullscreen)
game_binary=$integer_binary start_game "$dir" SDL_AUDIODRIVER=dummy
keys Escape
sleep 3
keys z 1
sleep 2
import -window "$window" "$work/windowed-before.png"
place_before=$(xdotool getwindowgeometry "$window" | tail -n +2)
xdotool key --window "$window" alt+Return
sleep 1.5
import -window root "$work/fullscreen.png"
convert "$work/fullscreen.png" -crop 1280x960+320+120 +repage "$work/fullscreen-picture.png"
off=$(differing_pixels "$work/fullscreen-picture.png" "$work/double-expected.png")
[ "$off" = 0 ] || fail "full screen differs from the headless shot at scale 2 in $off pixels"
black "$work/fullscreen.png" 320x1200+0+0 && black "$work/fullscreen.png" 1920x120+0+0 ||
    fail "full screen has no black bars around the picture"
xdotool key --window "$window" alt+Return
sleep 1.5
[ "$(xdotool getwindowgeometry "$window" | tail -n +2)" = "$place_before" ] ||
    fail "after full screen the window is not where it was: $(xdotool getwindowgeometry "$window")"
import -window "$window" "$work/windowed-after.png"
off=$(differing_pixels "$work/windowed-after.png" "$work/windowed-before.png")
[ "$off" = 0 ] || fail "after full screen the window differs in $off pixels"
"$build/tools/close_window" "$window"
wait_for_game_end 10
