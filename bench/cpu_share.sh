#!/usr/bin/env bash
# CPU share of the real game under Xvfb: waiting in the menu (a blocking key read) and in a
# running game (the clock's kbhit loop), 10 s each, from /proc/PID/stat, for the whole process,
# for the program's own thread alone and for the X server; then the time from a key sent to the
# window to the server's change of its pixels in the game (bench/key_to_pixels); for the host's
# own way and for the two renderers a player can ask for in SDL_RENDER_DRIVER.
# Usage: bench/cpu_share.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${CPU_SHARE_SECONDS:-10}
work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../scripts/private-xvfb.bash
source "$(dirname "$0")/../scripts/private-xvfb.bash"
start_private_xvfb "$work" 1920x1080x24 || { echo "cpu_share.sh: Xvfb did not start" >&2; exit 1; }

mkdir "$work/play"
cp "$build"/play/*.tmb "$work/play/"
ticks=$(getconf CLK_TCK)
# CPU ticks (user + system) of a /proc stat file; the name field may hold spaces.
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{print $12 + $13}'; }
program_stat() {
    for t in /proc/"$game_pid"/task/*; do
        [ "$(cat "$t/comm")" = tumbo-program ] && { echo "$t/stat"; return; }
    done
}

# share NAME: CPU use over the next $seconds, as a percentage of one core.
share() {
    local program before_all before_program before_server after_all after_program after_server
    program=$(program_stat)
    before_all=$(cpu_ticks /proc/"$game_pid"/stat)
    before_program=$(cpu_ticks "$program")
    before_server=$(cpu_ticks /proc/"$xvfb_pid"/stat)
    sleep "$seconds"
    after_all=$(cpu_ticks /proc/"$game_pid"/stat)
    after_program=$(cpu_ticks "$program")
    after_server=$(cpu_ticks /proc/"$xvfb_pid"/stat)
    awk -v name="$1" -v a=$((after_all - before_all)) -v p=$((after_program - before_program)) \
        -v x=$((after_server - before_server)) -v hz="$ticks" -v s="$seconds" \
        'BEGIN { printf "  %-28s %9.2f %% %15.2f %% %9.2f %%\n", name, 100 * a / hz / s,
                 100 * p / hz / s, 100 * x / hz / s }'
}

# Lets a fade finish: the log has had no new line (a frame shown or found unchanged) for half a
# second.
wait_idle() {
    local before=-1 now
    for _ in $(seq 60); do
        now=$(wc -l <"$work/timing.log")
        [ "$now" = "$before" ] && return
        before=$now
        sleep 0.5
    done
}

# session LABEL [VAR=VALUE...]: one run of the game, measured in the menu and in a game.
session() {
    local label=$1
    shift
    rm -f "$work/timing.log"
    (cd "$work/play" && exec env "$@" TUMBO_TIMING_LOG="$work/timing.log" SDL_AUDIODRIVER=dummy \
        "$build/tumbo" >/dev/null 2>&1) &
    game_pid=$!
    window=
    for _ in $(seq 200); do
        window=$(xdotool search --pid "$game_pid" --name '^Tumbo$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "no window" >&2; exit 1; }

    echo "$label"
    printf "  %-28s %11s %17s %11s\n" "waiting in" "process" "program thread" "X server"
    xdotool key --window "$window" Escape
    wait_idle
    share "menu (blocking key read)"
    xdotool key --window "$window" s
    sleep 6 # the fades and the countdown
    share "game (kbhit loop, clock)"

    # Key to frame: each arrow moves the cursor, which is drawn and presented; from the key's
    # arrival at the host to the present, in the host's timing log.
    start_line=$(wc -l <"$work/timing.log")
    for _ in $(seq 20); do
        xdotool key --window "$window" Right
        sleep 0.25
    done
    tail -n +"$start_line" "$work/timing.log" | awk '
        $2 == "key" && $3 == 0 && $4 == 77 { pending = $1; next }
        $2 == "present" && pending != "" { d[n++] = $1 - pending; pending = "" }
        END {
            if (n == 0) { print "  key to frame: no frames after keys"; exit }
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (d[j] < d[i]) { t = d[i]; d[i] = d[j]; d[j] = t }
            printf "  key to presented frame (%d keys): median %.1f ms, worst %.1f ms\n", n, d[int(n / 2)], d[n - 1]
        }'
    # Key to pixels, the whole way to the server's change of the window's pixels; where a
    # renderer draws the whole window for every frame, the clock's changes hide the key's.
    # (grep finds nothing where no key was told apart: that is a figure, not a failure.)
    "$build/bench/key_to_pixels" --quiet 1000 "$window" $(printf 'Right %.0s' $(seq 20)) |
        { grep -v '^-' || true; } | sort -n | awk '{ v[NR] = $1 }
            END {
                if (NR == 0) { print "  key to pixels: not told apart from the clock'"'"'s changes"; exit }
                printf "  key to pixels (%d keys): median %.2f ms, worst %.2f ms\n", NR, v[int((NR + 1) / 2)], v[NR]
            }'
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=
}

session "the host's own choice, no renderer"
session "OpenGL on Mesa's software rasterizer, asked for" SDL_RENDER_DRIVER=opengl
session "SDL software renderer, asked for" SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
