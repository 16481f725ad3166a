#!/usr/bin/env bash
# bench/summary.sh BUILD_DIR: the figures a reviewer asks for, as one Markdown table.
#
# Kernel timings come from the Google Benchmark programs (BUILD_DIR/bench/*_bench). The
# whole-process figures come from one session of BUILD_DIR/tumbo under a private Xvfb, driven by
# xdotool, with the host's timing log (TUMBO_TIMING_LOG: "MS present" for every frame shown,
# "MS key CODE [SCAN]" for every key taken from the window) read afterwards:
#   start         from the exec to the window mapped and to its first frame shown
#   CPU share     the whole process's time on a CPU (every thread's schedstat) over 10 s of each
#                 state: the whole intro (44 s of pictures faded up, held and faded down), the
#                 menu, the score table, a running game (the clock ticking), a paused game, the
#                 name entry of a new best time
#   wake-ups      the program thread's context switches a second, in a picture's hold and in a
#                 running game
#   fade frame    the whole process's CPU time from just before S in the menu to 0.9 s later,
#                 shared among the frames of its fade down shown meanwhile (scale 2: a 1280 x
#                 960 window); the key's own handling is counted in
#   peak RSS      VmHWM at the end of the session
#   fade          the menu's 64-step fade down of 15 ms steps after S: from the key to the
#                 game's first frame, against 960 ms
#   key to frame  from a key's arrival at the host to the first frame shown after it, for the
#                 difficulty keys in the menu (each redraws the digit and nothing else changes)
#                 and for the Right arrow in a running game (the cursor moves to the next peg)
set -euo pipefail
export LC_ALL=C
build=$(cd "${1:?usage: bench/summary.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tumbo-bench.XXXXXX")
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "bench/summary.sh: $*" >&2
    exit 1
}
for tool in Xvfb xdotool awk; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
[ -x "$build/tumbo" ] || fail "$build/tumbo has not been built"

# ---- kernel timings -------------------------------------------------------------------------
kernels="$work/kernels.csv"
: >"$kernels"
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    "$program" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR > 1 && $1 != "" { gsub(/"/, "", $1); print $1 "," $3 "," $5 }' >>"$kernels"
done

# ---- one session of the real window ---------------------------------------------------------
# shellcheck source=../scripts/private-xvfb.bash
source "$(dirname "$0")/../scripts/private-xvfb.bash"
start_private_xvfb "$work" 1600x1200x24 || fail "Xvfb did not start"

play="$work/play"
mkdir -p "$play"
cp "$build"/play/*.tmb "$play"/
(cd "$play" && date +%s.%N >"$work/exec-at" && exec env SDL_AUDIODRIVER=dummy \
    TUMBO_TIMING_LOG="$work/timing.log" "$build/tumbo" >"$work/stdout" 2>"$work/stderr") &
game_pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Tumbo$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.02
done
[ -n "$window" ] || fail "no window titled Tumbo appeared"
window_seen=$(date +%s.%N)
keys() { xdotool key --clearmodifiers --delay 150 "$@"; }

# Each thread's time on a CPU (ns, from schedstat) and its context switches (its wake-ups),
# with its id and name.
snapshot() { # FILE
    local task
    for task in /proc/"$game_pid"/task/*; do
        echo "$(basename "$task") $(tr ' ' '_' <"$task/comm") $(awk '{ print $1 }' "$task/schedstat") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
    done 2>/dev/null | sort >"$1"
}
# CPU share of one core between two snapshots SECONDS apart, in per cent, for the whole process;
# then the program thread's wake-ups per second.
between() { # BEFORE AFTER SECONDS
    join "$1" "$2" | awk -v s="$3" '
        { cpu += $6 - $3; if ($2 == "tumbo-program") wakes = $7 - $4 }
        END { printf "%.2f %.0f\n", 100 * cpu / 1e9 / s, wakes / s }'
}
cpu_over() { # SECONDS: CPU share and program wake-ups over the next SECONDS
    snapshot "$work/snap-a"
    sleep "$1"
    snapshot "$work/snap-b"
    between "$work/snap-a" "$work/snap-b" "$1"
}
sleep_until() { # SECONDS after the window was seen
    sleep "$(awk -v t="$1" -v seen="$window_seen" -v now="$(date +%s.%N)" \
        'BEGIN { d = seen + t - now; print (d > 0 ? d : 0) }')"
}

# The whole intro (about 44.5 s: a black pause, then five pictures each faded up, held and
# faded down); the first picture's hold runs from about 2.9 s to 5.9 s.
snapshot "$work/intro-0"
sleep_until 3.3
snapshot "$work/hold-a"
sleep_until 5.5
snapshot "$work/hold-b"
sleep_until 44
snapshot "$work/intro-1"
read -r intro_cpu _ < <(between "$work/intro-0" "$work/intro-1" 44)
read -r _ hold_wakes < <(between "$work/hold-a" "$work/hold-b" 2.2)
sleep 3 # the menu fades up
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window" 2>/dev/null || true

read -r menu_cpu _ < <(cpu_over 10)
keys t
sleep 3
read -r table_cpu _ < <(cpu_over 10)
keys Escape
sleep 3
for _ in $(seq 10); do
    keys z
    sleep 0.3
    keys 4
    sleep 0.3
done
# The menu's fade down after S: its CPU over the first 0.9 s, shared among the frames shown then.
snapshot "$work/fade-a"
fade_from=$(date +%s.%N)
keys s
sleep 0.9
fade_to=$(date +%s.%N)
snapshot "$work/fade-b"
fade_seconds=$(awk -v a="$fade_from" -v b="$fade_to" 'BEGIN { print b - a }')
read -r fade_cpu _ < <(between "$work/fade-a" "$work/fade-b" "$fade_seconds")
sleep 8.1 # the rest of the fades and the countdown
read -r game_cpu game_wakes < <(cpu_over 10)
for _ in $(seq 10); do
    keys Right
    sleep 0.3
done
keys p
sleep 1.5
read -r pause_cpu _ < <(cpu_over 10)
keys space
sleep 1.5
keys Escape
sleep 3
# A won game at difficulty 1 (one disc, one move), then the name entry of its new best time.
keys z 1
sleep 0.5
keys s
sleep 10 # the fades and the countdown
keys Return Right Return
sleep 3
read -r name_cpu _ < <(cpu_over 10)
xdotool type --delay 120 Bench
keys Return
sleep 0.5
keys Return
sleep 3
peak_rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")
keys k
for _ in $(seq 150); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "tumbo did not end after K"
wait "$game_pid" || fail "tumbo ended with status $?"
game_pid=

log="$work/timing.log"
[ -s "$log" ] || fail "tumbo wrote no timing log (TUMBO_TIMING_LOG)"
# The menu's fade down after S: from the key's arrival, when the first step begins, to the first
# frame of the game's fade up. A step that changes nothing on the screen shows no frame (the
# last of the 64 does not), so the fade's end is seen only where the next screen begins; the
# drawing of the game screen and one frame's latency (a few ms) are counted in. The fade down
# shows a frame every 15 ms and the fade up every 20, so the first gap of more than 25 ms
# after a run of frames is where the game begins.
read -r fade_ms fade_frames < <(awk '
    $2 == "key" && $3 == 115 { key = $1; last = ""; n = 0; done = 0; next }
    $2 == "present" && key != "" && !done {
        if (n >= 10 && $1 - last > 25) { printf "%.0f %d\n", $1 - key, n; done = 1 }
        last = $1; n++
    }
    END { if (!done) print "- 0" }' "$log")
# From the exec to the window mapped and to its first frame, by the log's wall-clock zero.
read -r mapped_ms first_present_ms < <(awk -v exec_at="$(cat "$work/exec-at")" '
    $2 == "zero-at" { zero = $3 }
    $2 == "window" && mapped == "" { mapped = $1 }
    $2 == "present" && first == "" { first = $1 }
    END { d = (zero - exec_at) * 1000; printf "%.0f %.0f\n", d + mapped, d + first }' "$log")
# The frames shown while the fade's CPU time was measured, by the log's wall-clock zero.
fade_frames_early=$(awk -v a="$fade_from" -v b="$fade_to" '$2 == "zero-at" { zero = $3 }
    $2 == "present" && zero + $1 / 1000 >= a && zero + $1 / 1000 <= b { n++ }
    END { print n + 0 }' "$log")
fade_frame_ms=$(awk -v cpu="$fade_cpu" -v n="$fade_frames_early" -v s="$fade_seconds" \
    'BEGIN { printf "%.2f", (n > 0 ? cpu / 100 * s * 1000 / n : 0) }')
# Key to frame: for each key of a kind (awk condition KIND on the key line) the first frame
# shown after it; median, worst and count.
key_to_frame() {
    awk "\$2 == \"key\" && ($1) { pending = \$1; next }"'
        $2 == "key" { pending = "" }
        $2 == "present" && pending != "" { print $1 - pending; pending = "" }' "$log" |
        sort -n | awk '{ v[NR] = $1 }
            END { if (NR) printf "%.1f %.1f %d\n", v[int((NR + 1) / 2)], v[NR], NR; else print "- - 0" }'
}
# z and 4 in the menu (codes 122 and 52); the Right arrow in a game (0 and scan code 77).
read -r menu_latency menu_latency_max menu_latency_count < <(key_to_frame '$3 == 122 || $3 == 52')
read -r game_latency game_latency_max game_latency_count < <(key_to_frame '$3 == 0 && $4 == 77')

# ---- the table ------------------------------------------------------------------------------
# Each benchmark's time per iteration, in the unit that reads best.
readable='function readable(t, unit) {
        ns = t * (unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1)
        if (ns >= 1e6) return sprintf("%.2f ms", ns / 1e6)
        if (ns >= 1e3) return sprintf("%.1f µs", ns / 1e3)
        return sprintf("%.0f ns", ns)
    }'
kernel_row() { # LABEL BENCHMARK_NAME
    awk -F, -v label="$1" -v name="$2" "$readable"'
        $1 == name { printf "| %s (`%s`) | %s |\n", label, name, readable($2, $3); found = 1 }
        END { if (!found) printf "| %s | not measured (no benchmark `%s`) |\n", label, name }' "$kernels"
}
labelled="full_screen_picture disc_drawing/7 disc_drawing/0 one_fade_step one_fade_step_and_present"

cpu=$(awk -F: '/^model name/ { sub(/^ +/, "", $2); print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores, Linux $(uname -r), Xvfb without a GPU."
echo
echo "| Figure | Value |"
echo "|---|---|"
kernel_row "Picture load, 640 × 480" full_screen_picture
kernel_row "One disc, the largest" disc_drawing/7
kernel_row "One disc, the smallest" disc_drawing/0
kernel_row "One fade step (256 DAC entries)" one_fade_step
kernel_row "One fade step and the frame through the DAC at 640 × 480, as a renderer's texture takes it" one_fade_step_and_present
awk -F, -v skip="$labelled" "$readable"'
    BEGIN { n = split(skip, s, " "); for (i = 1; i <= n; i++) known[s[i]] = 1 }
    !($1 in known) { printf "| `%s` | %s |\n", $1, readable($2, $3) }' "$kernels"
echo "| Start: exec to the window mapped / to its first frame | ${mapped_ms} ms / ${first_present_ms} ms |"
echo "| CPU share, the whole intro (44 s) | ${intro_cpu} % of one core |"
echo "| Wake-ups of the program thread, a picture's hold | ${hold_wakes} a second |"
echo "| CPU share waiting in the menu, 10 s | ${menu_cpu} % of one core |"
echo "| CPU share showing the score table, 10 s | ${table_cpu} % of one core |"
echo "| CPU share in a running game, 10 s | ${game_cpu} % of one core |"
echo "| Wake-ups of the program thread, a running game | ${game_wakes} a second |"
echo "| CPU share in a paused game, 10 s | ${pause_cpu} % of one core |"
echo "| CPU share in the name entry of a new best time, 10 s | ${name_cpu} % of one core |"
echo "| One fade frame at scale 2, present included (the menu's fade down, whole process) | ${fade_frame_ms} ms of CPU |"
echo "| Peak RSS | $((peak_rss_kb / 1024)) MB |"
echo "| 64-step fade of 15 ms steps: S in the menu to the game's first frame | ${fade_ms} ms against 960 ms (${fade_frames} frames of the fade shown) |"
echo "| Key to frame, menu keys Z and 4 | median ${menu_latency} ms, worst ${menu_latency_max} ms (${menu_latency_count} keys) |"
echo "| Key to frame, Right arrow in a game | median ${game_latency} ms, worst ${game_latency_max} ms (${game_latency_count} keys) |"
