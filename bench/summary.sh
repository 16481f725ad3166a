#!/usr/bin/env bash
# bench/summary.sh BUILD_DIR: the figures a reviewer asks for, as one Markdown table, with the
# budget of each whole-system figure beside it.
#
# Kernel timings come from the Google Benchmark programs (BUILD_DIR/bench/*_bench). The
# whole-system figures come from one session of BUILD_DIR/tumbo under a private Xvfb at scale 2
# (a 1280 x 960 window on a 1600 x 1200 screen), driven by xdotool, and count the game's process
# and the X server together: the X server does part of the game's work (it copies or scales
# every frame into the window), and a way of presenting that moves work into the server is
# no cheaper for the machine. The host's timing log (TUMBO_TIMING_LOG: "MS present" for every
# frame shown, "MS key CODE [SCAN]" for every key taken from the window) is read afterwards.
#   start         from the exec to the window mapped and to its first frame shown
#   CPU share     the time on a CPU of every thread of the process and of the X server (their
#                 schedstat) over each state: the whole intro (44 s of pictures faded up, held
#                 and faded down), the menu, the score table, a running game (the clock
#                 ticking), a paused game, the name entry of a new best time (10 s each)
#   wake-ups      context switches a second: of the program thread in a picture's hold and in
#                 a running game; of every thread of the process and of the X server together
#                 on the screens that wait for a key
#   fade frame    the CPU time of process and server from just before S in the menu to 0.9 s
#                 later, shared among the frames of its fade down shown meanwhile; the key's
#                 own handling is counted in
#   the floor     what any X client pays for such a frame on the same server: bench/x_floor, a
#                 client of plain Xlib and MIT-SHM with no code of the game's, shows 60 whole
#                 1280 x 960 frames, each new in every pixel, at the fade's pace, after the game
#                 has ended; its CPU and the server's a frame, for each way the server offers
#   peak RSS      the process's VmHWM at the end of the session
#   fade          the menu's 64-step fade down of 15 ms steps after S: from the key to the
#                 game's first frame, against 960 ms
#   key to pixels from a key sent to the window to the X server's change of the window's pixels
#                 (bench/key_to_pixels, a client of its own watching the window's damage), for
#                 the difficulty keys in the menu (each redraws the digit and nothing else
#                 changes) and for the Right arrow in a running game (the cursor moves to the
#                 next peg; the clock's own changes are told apart)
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
key_to_pixels=$build/bench/key_to_pixels
[ -x "$key_to_pixels" ] || fail "$key_to_pixels has not been built"
x_floor=$build/bench/x_floor
[ -x "$x_floor" ] || fail "$x_floor has not been built"

# ---- kernel timings -------------------------------------------------------------------------
kernels="$work/kernels.csv"
: >"$kernels"
# (A run named *_size measures bytes, in its label, not time: replay_bench prints it.)
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    "$program" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR > 1 && $1 != "" && $1 !~ /_size/ { gsub(/"/, "", $1); print $1 "," $3 "," $5 }' >>"$kernels"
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
# with its id, its name and whose it is: p the game's process, x the X server.
snapshot() { # FILE
    local task who pid
    for who in p x; do
        pid=$game_pid
        [ "$who" = x ] && pid=$xvfb_pid
        for task in /proc/"$pid"/task/*; do
            echo "$who$(basename "$task") $(tr ' ' '_' <"$task/comm") $(awk '{ print $1 }' "$task/schedstat") $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
        done
    done 2>/dev/null | sort >"$1"
}
# Between two snapshots SECONDS apart: the CPU share of one core of the process and of the X
# server, in per cent; the program thread's wake-ups a second; those of every thread of the
# process and of the server together.
between() { # BEFORE AFTER SECONDS
    join "$1" "$2" | awk -v s="$3" '
        { cpu = $6 - $3; wakes = $7 - $4
          if (substr($1, 1, 1) == "x") server += cpu; else process += cpu
          if ($2 == "tumbo-program") program_wakes = wakes
          all_wakes += wakes }
        END { printf "%.3f %.3f %.0f %.1f\n", 100 * process / 1e9 / s, 100 * server / 1e9 / s,
                  program_wakes / s, all_wakes / s }'
}
cpu_over() { # SECONDS: as between, over the next SECONDS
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
read -r intro_cpu intro_server _ < <(between "$work/intro-0" "$work/intro-1" 44)
read -r _ _ hold_wakes _ < <(between "$work/hold-a" "$work/hold-b" 2.2)
sleep 3 # the menu fades up
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1 # the host looks at the display once more a moment after events

read -r menu_cpu menu_server _ menu_wakes < <(cpu_over 10)
keys t
sleep 3
read -r table_cpu table_server _ table_wakes < <(cpu_over 10)
keys Escape
sleep 3
"$key_to_pixels" "$window" z 4 z 4 z 4 z 4 z 4 z 4 z 4 z 4 z 4 z 4 >"$work/menu-keys" ||
    fail "key_to_pixels failed in the menu"
# The menu's fade down after S: its CPU over the first 0.9 s, shared among the frames shown then.
snapshot "$work/fade-a"
fade_from=$(date +%s.%N)
keys s
sleep 0.9
fade_to=$(date +%s.%N)
snapshot "$work/fade-b"
fade_seconds=$(awk -v a="$fade_from" -v b="$fade_to" 'BEGIN { print b - a }')
read -r fade_cpu fade_server _ < <(between "$work/fade-a" "$work/fade-b" "$fade_seconds")
sleep 8.1 # the rest of the fades and the countdown
read -r game_cpu game_server game_wakes _ < <(cpu_over 10)
"$key_to_pixels" --quiet 1000 "$window" Right Right Right Right Right Right Right Right Right Right \
    >"$work/game-keys" || fail "key_to_pixels failed in a game"
keys p
sleep 1.5
read -r pause_cpu pause_server _ pause_wakes < <(cpu_over 10)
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
read -r name_cpu name_server _ name_wakes < <(cpu_over 10)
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
# The floor, on the same server with the game's window gone: one line per way, "WAY CLIENT_MS
# SERVER_MS" a frame.
"$x_floor" "$xvfb_pid" >"$work/floor" || fail "x_floor failed"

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
frame_ms() { # CPU_PERCENT: its time over the fade's seconds, a frame's share, in ms
    awk -v cpu="$1" -v n="$fade_frames_early" -v s="$fade_seconds" \
        'BEGIN { printf "%.2f", (n > 0 ? cpu / 100 * s * 1000 / n : 0) }'
}
fade_frame_ms=$(frame_ms "$fade_cpu")
fade_frame_server_ms=$(frame_ms "$fade_server")
# Key to pixels: median, worst and count of the keys whose change was seen.
key_to_pixels_figures() { # FILE
    grep -v '^-' "$1" | sort -n | awk '{ v[NR] = $1 }
        END { if (NR) printf "%.2f %.2f %d\n", v[int((NR + 1) / 2)], v[NR], NR; else print "- - 0" }'
}
read -r menu_latency menu_latency_max menu_latency_count < <(key_to_pixels_figures "$work/menu-keys")
read -r game_latency game_latency_max game_latency_count < <(key_to_pixels_figures "$work/game-keys")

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
        $1 == name { printf "| %s (`%s`) | %s | |\n", label, name, readable($2, $3); found = 1 }
        END { if (!found) printf "| %s | not measured (no benchmark `%s`) | |\n", label, name }' "$kernels"
}
labelled="full_screen_picture disc_drawing/7 disc_drawing/0 one_fade_step one_fade_step_and_present"

cpu=$(awk -F: '/^model name/ { sub(/^ +/, "", $2); print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u +%Y-%m-%d) on $cpu, $(nproc) cores, Linux $(uname -r), Xvfb without a GPU."
echo
echo "| Figure | Value | Budget |"
echo "|---|---|---|"
kernel_row "Picture load, 640 × 480" full_screen_picture
kernel_row "One disc, the largest" disc_drawing/7
kernel_row "One disc, the smallest" disc_drawing/0
kernel_row "One fade step (256 DAC entries)" one_fade_step
kernel_row "One fade step and the frame through the DAC at 640 × 480, as a renderer's texture takes it" one_fade_step_and_present
awk -F, -v skip="$labelled" "$readable"'
    BEGIN { n = split(skip, s, " "); for (i = 1; i <= n; i++) known[s[i]] = 1 }
    !($1 in known) { printf "| `%s` | %s | |\n", $1, readable($2, $3) }' "$kernels"
# PROCESS SERVER: "P % + S % = W %", the whole system's share last.
whole() { awk -v p="$1" -v x="$2" 'BEGIN { printf "%.2f %% + %.2f %% = **%.2f %%** of one core", p, x, p + x }'; }
waiting() { # PROCESS SERVER WAKES
    awk -v p="$1" -v x="$2" -v w="$3" \
        'BEGIN { printf "**%.3f %%** of one core (%.3f %% + %.3f %%), **%.1f** wake-ups a second", p + x, p, x, w }'
}
echo "| Start: exec to the window mapped / to its first frame | ${mapped_ms} ms / ${first_present_ms} ms | |"
echo "| CPU share, the whole intro (44 s), process + X server | $(whole "$intro_cpu" "$intro_server") | ≤ 1.2 % |"
echo "| Wake-ups of the program thread, a picture's hold | ${hold_wakes} a second | |"
echo "| Waiting in the menu, 10 s, process + X server | $(waiting "$menu_cpu" "$menu_server" "$menu_wakes") | ≤ 0.02 %, 0 wake-ups |"
echo "| Showing the score table, 10 s | $(waiting "$table_cpu" "$table_server" "$table_wakes") | ≤ 0.02 %, 0 wake-ups |"
echo "| CPU share in a running game, 10 s, process + X server | $(whole "$game_cpu" "$game_server") | ≤ 0.4 % |"
echo "| Wake-ups of the program thread, a running game | ${game_wakes} a second | |"
echo "| A paused game, 10 s | $(waiting "$pause_cpu" "$pause_server" "$pause_wakes") | ≤ 0.02 %, 0 wake-ups |"
echo "| The name entry of a new best time, 10 s | $(waiting "$name_cpu" "$name_server" "$name_wakes") | ≤ 0.02 %, 0 wake-ups |"
echo "| One fade frame at scale 2 (the menu's fade down), process + X server | ${fade_frame_ms} ms + ${fade_frame_server_ms} ms = **$(awk -v a="$fade_frame_ms" -v b="$fade_frame_server_ms" 'BEGIN { printf "%.2f", a + b }') ms** of CPU | ≤ 0.6 ms |"
# The floor's row: a whole frame put from a shared image, beside the server's other ways.
floor_row=$(awk '
    function total(c, s) { return sprintf("%.2f", sprintf("%.2f", c) + sprintf("%.2f", s)) }
    $1 == "put" && $2 != "-" { put = sprintf("%.2f ms + %.2f ms = **%s ms** of CPU", $2, $3, total($2, $3)) }
    $1 == "pixmap" && $2 != "-" { other = other sprintf("; from a shared pixmap with XCopyArea: %s ms", total($2, $3)) }
    $1 == "render" && $2 != "-" { other = other sprintf("; 640 × 480 scaled by the server with RENDER: %s ms", total($2, $3)) }
    END { if (put == "") put = "not measured"; print put (other != "" ? " (" substr(other, 3) ")" : "") }' "$work/floor")
echo "| The floor: one whole 1280 × 960 frame from a plain Xlib client at the fade's pace, put from a shared image (\`bench/x_floor\`), client + X server | ${floor_row} | |"
echo "| Peak RSS of the process | $((peak_rss_kb / 1024)) MB | ≤ 20 MB |"
echo "| 64-step fade of 15 ms steps: S in the menu to the game's first frame | ${fade_ms} ms against 960 ms (${fade_frames} frames of the fade shown) | |"
echo "| Key to pixels, menu keys Z and 4 | median **${menu_latency} ms**, worst ${menu_latency_max} ms (${menu_latency_count} keys) | median ≤ 1 ms |"
echo "| Key to pixels, Right arrow in a game | median **${game_latency} ms**, worst ${game_latency_max} ms (${game_latency_count} keys) | median ≤ 1 ms |"
