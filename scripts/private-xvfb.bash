# Sourced by the tests and benchmarks that run the real window: an X server of their own on a
# display no other run uses, so runs side by side never meet.
#   start_private_xvfb WORK_DIR GEOMETRY   e.g. start_private_xvfb "$work" 1920x1080x24
# Sets xvfb_pid (for the caller's clean-up) and exports DISPLAY; its log is WORK_DIR/xvfb.log.
# Returns non-zero when no server comes up.
#
# The display number is drawn at random from a wide range rather than taken as the lowest free
# one: a server that has just ended may still be removing its socket when a new one takes the
# same lowest number, and the new server's socket then goes with it (the game says "x11 not
# available"). A number in use makes Xvfb end at once, and another is drawn.
start_private_xvfb() {
    local dir=$1 geometry=$2 i number
    for _ in $(seq 20); do
        number=$((100 + RANDOM % 800))
        : >"$dir/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$dir/display" \
            2>"$dir/xvfb.log" &
        xvfb_pid=$!
        for i in $(seq 100); do
            [ -s "$dir/display" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$dir/display" ]; then
            export DISPLAY=":$number"
            unset WAYLAND_DISPLAY
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
    return 1
}
