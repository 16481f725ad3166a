#!/usr/bin/env bash
# The window's first size, on desktops with and without a window manager (openbox): the largest
# whole-number scale that fits the usable area with the frame; where the next scale misses only
# by the frame (scale 2 on 1280 x 1024 under a window manager), the largest 4:3 size that fits,
# unless --scale integer keeps the whole-number scale.
source "$(dirname "$0")/player_lib.bash"
need_tools Xvfb xdotool xprop openbox

wm_pid=
stop_desktop() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    wm_pid= xvfb_pid=
}
trap 'stop_desktop; cleanup' EXIT

# first_size GEOMETRY WM|bare OPTION...: the size the game's window opens at in w and h, and the
# frame the window manager puts round it in left, right, top and bottom.
first_size() {
    local geometry=$1 wm=$2 dir
    shift 2
    start_private_xvfb "$work" "${geometry}x24" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    if [ "$wm" = wm ]; then
        openbox >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
            sleep 0.1
        done
    fi
    dir=$(fresh_game_dir "size-$geometry-$wm-$#")
    (cd "$dir" && exec env SDL_AUDIODRIVER=dummy TUMBO_TIMING_LOG="$dir/timing.log" \
        "$build/tumbo" "$@" >"$dir/stdout" 2>"$dir/stderr") &
    game_pid=$!
    # The renderer is chosen once the window has its size.
    for _ in $(seq 150); do
        grep -q ' renderer ' "$dir/timing.log" 2>/dev/null && break
        kill -0 "$game_pid" 2>/dev/null || fail "tumbo ended: $(cat "$dir/stderr")"
        sleep 0.1
    done
    local window
    window=$(xdotool search --onlyvisible --name '^Tumbo$' | head -n 1)
    [ -n "$window" ] || fail "no window titled Tumbo on $geometry"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    w=$WIDTH h=$HEIGHT left=0 right=0 top=0 bottom=0
    if [ "$wm" = wm ]; then
        read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
            sed -n 's/.*= //p' | tr -d ,)
        [ -n "$bottom" ] || fail "openbox told no frame"
    fi
    kill "$game_pid"
    wait_for_game_end 10
    stop_desktop
}

# Without a window manager there is no frame: scale 2 fits 1280 x 1024.
first_size 1280x1024 bare
[ "$w x $h" = "1280 x 960" ] || fail "on a bare 1280x1024 the window opens at ${w}x$h, not 1280x960"

# With openbox, scale 2 fits 1600 x 1200 with the frame.
first_size 1600x1200 wm
[ "$w x $h" = "1280 x 960" ] || fail "under openbox on 1600x1200 the window opens at ${w}x$h, not 1280x960"

# With openbox on 1280 x 1024 the frame takes the room of scale 2: the largest 4:3 size left.
first_size 1280x1024 wm
room_w=$((1280 - left - right)) room_h=$((1024 - top - bottom))
quarters=$((room_w / 4 < room_h / 3 ? room_w / 4 : room_h / 3))
[ "$w x $h" = "$((4 * quarters)) x $((3 * quarters))" ] ||
    fail "under openbox on 1280x1024 (frame $left $right $top $bottom) the window opens at ${w}x$h," \
        "not $((4 * quarters))x$((3 * quarters))"
[ "$w" -gt 1200 ] || fail "under openbox on 1280x1024 the window is only ${w}x$h"

# --scale integer keeps a whole-number scale there: scale 1.
first_size 1280x1024 wm --scale integer
[ "$w x $h" = "640 x 480" ] || fail "with --scale integer under openbox on 1280x1024 the window opens at ${w}x$h"

echo "window first size: all checks passed"
