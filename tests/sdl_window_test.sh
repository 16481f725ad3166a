#!/usr/bin/env bash
# The real game in a real window, on an X server of its own: the window appears at its
# whole-number scale, keys arrive as the program's codes, Alt+Enter toggles fullscreen, the
# speaker's wave starts and stops without a step, and every way of closing ends with the
# credits and status 0. Without any display the program says why and ends with 255.
set -euo pipefail

build=${TUMBO_BUILD_DIR:?}
play=${TUMBO_PLAY_DIR:?}
tumbo=$build/tumbo
work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.out "$work"/*.err; do
        [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

mkdir "$work/play"
cp "$play"/*.tmb "$work/play/"

# An X server of our own, on whatever display is free.
# shellcheck source=../scripts/private-xvfb.bash
source "${TUMBO_SOURCE_DIR:?}/scripts/private-xvfb.bash"
start_private_xvfb "$work" 1920x1080x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

# A window manager asks a window to close with WM_DELETE_WINDOW; the project's tool sends just that.
closer=$build/tools/close_window
[ -x "$closer" ] || fail "$closer has not been built"

window=
# start NAME: runs the game in the copied play directory and waits for its window.
start() {
    local name=$1
    (cd "$work/play" && exec env TUMBO_TIMING_LOG="$work/$name.log" SDL_AUDIODRIVER="${audio:-disk}" \
        SDL_DISKAUDIOFILE="$work/$name.raw" "$tumbo" >"$work/$name.out" 2>"$work/$name.err") &
    game_pid=$!
    window=
    for _ in $(seq 200); do
        window=$(xdotool search --pid "$game_pid" --name '^Tumbo$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "$name: the game ended before its window appeared"
        sleep 0.05
    done
    [ -n "$window" ] || fail "$name: no window titled Tumbo"
}

# finish NAME: the game must end by itself, with status 0 and the credits.
finish() {
    local name=$1 status=0
    for _ in $(seq 200); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$game_pid" 2>/dev/null && fail "$name: still running after the close"
    wait "$game_pid" || status=$?
    game_pid=
    [ "$status" -eq 0 ] || fail "$name: status $status, expected 0"
    grep -q '^Special thanks to:$' "$work/$name.out" || fail "$name: no credits on stdout"
}

window_size() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# wait_idle NAME: until the program has published no frame for half a second (a fade is over);
# the log tells frames that change nothing apart, but it has a line for every frame.
wait_idle() {
    local log=$work/$1.log before=-1 now
    for _ in $(seq 100); do
        now=$(wc -l <"$log")
        [ "$now" = "$before" ] && return 0
        before=$now
        sleep 0.5
    done
    fail "$1: the screen never came to rest"
}

# wait_log NAME CONDITION COUNT: until NAME's timing log holds COUNT lines meeting the awk
# CONDITION (at most 10 s; the checks that follow tell what is missing).
wait_log() {
    for _ in $(seq 100); do
        [ "$(awk "$2" "$work/$1.log" | wc -l)" -ge "$3" ] && return 0
        sleep 0.1
    done
}
is_key='$2 == "key" || $2 == "dropped"'

# --- the window, keys and fullscreen ---
start keys
[ "$(window_size)" = 1280x960 ] || fail "window $(window_size), expected 1280x960 on 1920x1080"
# Esc ends the intro; the keys below are then typed at the resting menu, which ignores them all.
# (xdotool types a letter with a diacritic by mapping it onto a spare key code for a moment, so
# the program must be idle enough to read each key before that mapping is undone.)
xdotool key --window "$window" Escape
wait_idle keys
# What the window shows is the program's screen, pixel for pixel at twice the size: the same
# menu as the scripted host sees it.
printf 'key Esc\nwait 10000\nshot %s\n' "$work/menu-headless.png" >"$work/menu.script"
(cd "$work/play" && "$build/tumbo-headless" "$work/menu.script" >/dev/null 2>&1) || true
import -window "$window" "$work/menu-window.png"
convert "$work/menu-window.png" -sample 50% "$work/menu-window-half.png"
differing=$(compare -metric AE "$work/menu-window-half.png" "$work/menu-headless.png" null: 2>&1) ||
    true
[ "$differing" = 0 ] || fail "the window's menu differs from the scripted host's in $differing pixels"
# Resized, the picture keeps 4:3 between black bars: filling the largest 4:3 area sharply (the
# menu replicated and averaged down to it), and scaled down into the middle where no whole
# scale fits.
presents() { awk '$2 == "present"' "$work/keys.log" | wc -l; }
resize_and_grab() { # WIDTH HEIGHT FILE
    local before
    before=$(presents)
    xdotool windowsize --sync "$window" "$1" "$2"
    wait_log keys '$2 == "present"' $((before + 1))
    import -window "$window" "$3"
}
brightest() { convert "$1" -crop "$2" +repage -format '%[max]' info:; } # FILE GEOMETRY
resize_and_grab 1400 1000 "$work/wide.png"
convert "$work/wide.png" -crop 1333x1000+33+0 +repage "$work/wide-picture.png"
convert "$work/menu-headless.png" -scale 300% -scale '1333x1000!' "$work/wide-expected.png"
differing=$(compare -metric AE -fuzz 1% "$work/wide-picture.png" "$work/wide-expected.png" null: 2>&1) ||
    true
[ "$differing" = 0 ] || fail "in a 1400x1000 window the picture differs in $differing pixels"
for bar in 33x1000+0+0 34x1000+1366+0; do
    [ "$(brightest "$work/wide.png" "$bar")" = 0 ] || fail "1400x1000: the bar $bar is not black"
done
resize_and_grab 500 300 "$work/small.png"
for bar in 50x300+0+0 50x300+450+0; do
    [ "$(brightest "$work/small.png" "$bar")" = 0 ] || fail "500x300: the bar $bar is not black"
done
[ "$(brightest "$work/small.png" 400x300+50+0)" != 0 ] || fail "500x300: no picture between the bars"
# Num Lock is off on a fresh X server, so the keypad's keys are arrows. ß has no plain letter.
xdotool key --window "$window" Up KP_Left KP_Up Down Right Home End Prior Next Insert Delete \
    Return KP_Enter Tab BackSpace
xdotool key --window "$window" F1 F10 F11 F12 space shift+a q 4 y
# Latin letters lose their marks; other signs beyond ASCII are dropped. (Every letter
# with a mark slowly, so that a busy machine reads each key before xdotool maps the next one
# onto the same key code.)
xdotool key --delay 100 --window "$window" adiaeresis shift+odiaeresis ssharp udiaeresis \
    shift+udiaeresis
xdotool key --delay 100 --window "$window" scaron shift+zcaron ccaron lcaron ocircumflex shift+aacute rcaron uring \
    ecaron EuroSign section
expected=(
    27
    "0 72" "0 75" "0 72" "0 80" "0 77" "0 71" "0 79" "0 73" "0 81" "0 82" "0 83"
    13 13 9 8
    "0 59" "0 68" "0 133" "0 134" 32 65 113 52 121
    97 79 117 85
    115 90 99 108 111 65 114 117 101
)
wait_log keys "$is_key" "${#expected[@]}"
mapfile -t arrived < <(awk "$is_key"' {$1 = ""; $2 = ""; sub(/^  /, ""); print}' "$work/keys.log")
[ "${#arrived[@]}" -eq "${#expected[@]}" ] ||
    fail "keys: ${#arrived[@]} arrived (${arrived[*]}), expected ${#expected[@]}"
for i in "${!expected[@]}"; do
    [ "${arrived[$i]}" = "${expected[$i]}" ] ||
        fail "key $i arrived as '${arrived[$i]}', expected '${expected[$i]}'"
done
# Without a window manager the X server does not resize a fullscreen window, so the host's own
# record of the change is what is checked.
xdotool key --window "$window" alt+Return
xdotool key --window "$window" alt+Return
wait_log keys '$2 == "fullscreen" || $2 == "windowed"' 2
[ "$(awk '$2 == "fullscreen" || $2 == "windowed" {printf "%s ", $2}' "$work/keys.log")" = \
    "fullscreen windowed " ] || fail "Alt+Enter did not toggle fullscreen on and off"
[ "$(awk "$is_key" "$work/keys.log" | wc -l)" -eq "${#expected[@]}" ] ||
    fail "Alt+Enter reached the program as a key"
# A key held down repeats at the X server's own key repeat (real key events, so the window
# takes the focus first).
ups() { awk "($is_key)"' && $3 == 0 && $4 == 72' "$work/keys.log" | wc -l; }
ups_before=$(ups)
xdotool windowfocus --sync "$window"
xdotool keydown Up
sleep 1.5
xdotool keyup Up
sleep 0.3
[ $(($(ups) - ups_before)) -ge 3 ] || fail "a held key did not repeat ($(($(ups) - ups_before)) arrived)"
xdotool windowclose "$window" # destroyed from outside, not asked
finish keys

# --- a frame that changes a few rows draws only those again, and the window still shows the
# program's screen pixel for pixel: Z and a digit in the menu redraw the difficulty's digit ---
start rows
xdotool key --window "$window" Escape
wait_idle rows
xdotool key --window "$window" z 3
wait_idle rows
printf 'key Esc\nwait 10000\nkey z\nkey 3\nwait 2000\nshot %s\n' "$work/rows-headless.png" \
    >"$work/rows.script"
(cd "$work/play" && "$build/tumbo-headless" "$work/rows.script" >/dev/null 2>&1) || true
import -window "$window" "$work/rows-window.png"
convert "$work/rows-window.png" -sample 50% "$work/rows-window-half.png"
differing=$(compare -metric AE "$work/rows-window-half.png" "$work/rows-headless.png" null: 2>&1) ||
    true
[ "$differing" = 0 ] || fail "after the digit the window differs from the scripted host's in $differing pixels"
last_present=$(awk '$2 == "present"' "$work/rows.log" | tail -1)
[ "$(echo "$last_present" | wc -w)" = 4 ] ||
    fail "the digit's frame was drawn whole ($last_present), not as its rows"
# Full screen on and off leaves the picture where it was, also without a window manager.
xdotool key --window "$window" alt+Return
xdotool key --window "$window" alt+Return
wait_log rows '$2 == "windowed" { seen = 1 } seen && $2 == "present"' 1
import -window "$window" "$work/after-fullscreen.png"
differing=$(compare -metric AE "$work/rows-window.png" "$work/after-fullscreen.png" null: 2>&1) ||
    true
[ "$differing" = 0 ] || fail "after full screen on and off the window differs in $differing pixels"
xdotool windowclose "$window"
finish rows

# --- the speaker: Esc ends the intro, S starts a game and its countdown beeps ---
start sound
sleep 0.5
xdotool key --window "$window" Escape s
sleep 6
"$closer" "$window"
finish sound
# Signed 16-bit samples: the wave must sound, and no step between samples may exceed the
# square wave's own edge (twice its peak), so neither start nor stop clicks.
od -An -v -t d2 -w2 "$work/sound.raw" | awk '
    { s = $1 + 0; a = s < 0 ? -s : s; if (a > peak) peak = a
      if (NR > 1) { d = s - prev; if (d < 0) d = -d; if (d > step) step = d }
      prev = s; n++ }
    END { if (n == 0 || peak == 0) { print "silent"; exit 1 }
          if (step > 2 * peak) { print "step " step " > " 2 * peak; exit 1 }
          if (prev != 0) { print "the wave did not end at rest"; exit 1 } }' >"$work/sound.check" ||
    fail "sound: $(cat "$work/sound.check")"

# --- no sound device: the countdown passes in silence and nothing is said about it; and the
# keys typed while it runs (no key is read until the game begins) fill the 15-key buffer, the
# rest are dropped ---
audio=none start mute
xdotool key --window "$window" Escape s
sleep 4
xdotool key --window "$window" $(printf 'x %.0s' $(seq 20))
sleep 6
xdotool windowclose "$window"
finish mute
[ ! -s "$work/mute.err" ] || fail "without a sound device: $(cat "$work/mute.err")"
kept_dropped=$(awk '$3 == 120 {n[$2]++} END {print n["key"] + 0, n["dropped"] + 0}' "$work/mute.log")
[ "$kept_dropped" = "15 5" ] || fail "20 keys into the buffer: kept and dropped $kept_dropped, expected 15 5"

# --- SIGTERM and SIGINT end the game like a close ---
for signal in TERM INT; do
    start "sig$signal"
    sleep 1
    kill -"$signal" "$game_pid"
    finish "sig$signal"
done

# --- no display at all ---
status=0
(cd "$work/play" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
    "$tumbo" >"$work/nodisplay.out" 2>"$work/nodisplay.err") || status=$?
[ "$status" -eq 255 ] || fail "no display: status $status, expected 255"
[ -s "$work/nodisplay.out" ] || fail "no display: no message on stdout"
[ ! -s "$work/nodisplay.err" ] || fail "no display: more than the one message: $(cat "$work/nodisplay.err")"
echo "sdl window test passed"
