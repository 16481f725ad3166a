# Shared by the tests that play the real window: a private Xvfb, the game in a fresh directory,
# xdotool for the player's keys, and screenshots compared with what tumbo-headless draws.
# Sourced, not run; every function fails the test loudly when something is missing or wrong.

set -euo pipefail

build=${TUMBO_BUILD_DIR:?TUMBO_BUILD_DIR is not set}
source_dir=${TUMBO_SOURCE_DIR:?TUMBO_SOURCE_DIR is not set}
play=${TUMBO_PLAY_DIR:?TUMBO_PLAY_DIR is not set}
# shellcheck source=../scripts/private-xvfb.bash
source "$source_dir/scripts/private-xvfb.bash"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
    done
    local binary
    for binary in "$build/tumbo" "$build/tumbo-headless" "$build/tools/close_window"; do
        [ -x "$binary" ] || fail "$binary has not been built"
    done
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tumbo-player.XXXXXX")
xvfb_pid=
game_pid=
# A failing run keeps its screenshots and logs for a look.
cleanup() {
    local status=$?
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$status" != 0 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A private X server on a free display; 1600 x 1200 gives the window a whole-number scale of 2.
start_xvfb() {
    start_private_xvfb "$work" 1600x1200x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# A fresh directory with the six pictures and nothing else.
fresh_game_dir() {
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$play"/pozadie.tmb "$play"/screen0.tmb "$play"/screen1.tmb "$play"/screen2.tmb \
        "$play"/screen3.tmb "$play"/napoved.tmb "$dir"/
    echo "$dir"
}

# Starts build/tumbo (or $game_binary) in DIR with the extra environment given, and after a
# `--` the game's own arguments; sets game_pid and window. Its output goes to DIR/stdout and
# DIR/stderr.
start_game() {
    local dir=$1
    shift
    local environment=() arguments=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        environment+=("$1")
        shift
    done
    [ "${1:-}" = -- ] && shift && arguments=("$@")
    (cd "$dir" && exec env "${environment[@]}" "${game_binary:-$build/tumbo}" "${arguments[@]}" \
        >"$dir/stdout" 2>"$dir/stderr") &
    game_pid=$!
    window=
    local i
    for i in $(seq 150); do
        window=$(xdotool search --onlyvisible --name '^Tumbo$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "tumbo ended before its window showed: $(cat "$dir/stderr")"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled Tumbo appeared"
    # A bare X server has no window manager: put the window where all of it can be seen.
    xdotool windowmove --sync "$window" 0 0
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" 5 5
}

keys() { xdotool key --clearmodifiers --delay 150 "$@"; }

# How many lines of the game's timing log match PATTERN (see await_log): taken before a key, so
# that the wait after it is for the next one (await_log LOG PATTERN SECONDS $((COUNT + 1))).
log_count() {
    grep -Ec "^[0-9.]+ ($2)\$" "$1" 2>/dev/null || true
}

# Waits up to SECONDS until the game's timing log (started with TUMBO_TIMING_LOG=LOG) has COUNT
# lines (1 when not given) matching the extended regular expression PATTERN after the time.
await_log() {
    local log=$1 pattern=$2 limit=$3 count=${4:-1}
    local start=$SECONDS
    until [ "$(grep -Ec "^[0-9.]+ ($pattern)\$" "$log" 2>/dev/null)" -ge "$count" ]; do
        kill -0 "$game_pid" 2>/dev/null || fail "tumbo ended while waiting for '$pattern' in $log"
        ((SECONDS - start < limit)) || fail "no '$pattern' in $log within ${limit}s"
        sleep 0.05
    done
}

# Waits up to SECONDS for the game to end; sets game_status.
wait_for_game_end() {
    local limit=$1 i
    for i in $(seq $((limit * 10))); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$game_pid" 2>/dev/null && fail "tumbo did not end within ${limit}s"
    game_status=0
    wait "$game_pid" || game_status=$?
    game_pid=
}

# Runs tumbo-headless with SCRIPT in DIR; the status must be 0.
headless() {
    local dir=$1 script=$2 status=0
    (cd "$dir" && "$build/tumbo-headless" "$script" >"$dir/headless.out" 2>&1) || status=$?
    [ "$status" = 0 ] || fail "tumbo-headless $script ended with $status: $(cat "$dir/headless.out")"
}

# The window's whole-number scale: its size must be exactly 640 x 480 times it.
window_scale() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local scale=$((WIDTH / 640))
    [ "$scale" -ge 1 ] && [ "$WIDTH" = $((640 * scale)) ] && [ "$HEIGHT" = $((480 * scale)) ] ||
        fail "the window is ${WIDTH}x${HEIGHT}, not a whole multiple of 640x480"
    echo "$scale"
}

differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Takes screenshots of the window until one equals EXPECTED (a headless shot, scaled up by the
# window's factor pixel for pixel) or SECONDS have passed. The screens compared are steady ones,
# so waiting only covers the fades before them.
await_screen() {
    local name=$1 expected=$2 limit=$3
    local scale
    scale=$(window_scale)
    convert "$expected" -sample "$((scale * 100))%" "$work/$name-expected.png"
    local start=$SECONDS
    while :; do
        import -window "$window" "$work/$name-window.png"
        [ "$(differing_pixels "$work/$name-window.png" "$work/$name-expected.png")" = 0 ] && return 0
        if ((SECONDS - start >= limit)); then
            fail "the window's $name differs from the headless rendering in" \
                "$(differing_pixels "$work/$name-window.png" "$work/$name-expected.png") pixels" \
                "(see $work/$name-window.png and $work/$name-expected.png)"
        fi
        sleep 0.2
    done
}

# The score file's default entry: " B R I X", a zero, seven spaces; "9:59:59.9" and a zero.
default_record() {
    printf ' B R I X\0       9:59:59.9\0'
}

# Reads the zero-terminated text at OFFSET, at most LENGTH bytes, of FILE.
text_at() {
    local text
    IFS= read -r -d '' text < <(tail -c +$(($2 + 1)) "$1" | head -c "$3"; printf '\0') || true
    printf '%s' "$text"
}
