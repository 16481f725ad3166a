# Sourced by the tests and benchmarks that run the real window: an X server of their own on
# whatever display is free, so runs side by side never meet.
#   start_private_xvfb WORK_DIR GEOMETRY   e.g. start_private_xvfb "$work" 1920x1080x24
# Sets xvfb_pid (for the caller's clean-up) and exports DISPLAY; its log is WORK_DIR/xvfb.log.
# Returns non-zero when the server does not come up within ten seconds.
start_private_xvfb() {
    local dir=$1 geometry=$2
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    local i
    for i in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    [ -s "$dir/display" ] || return 1
    export DISPLAY=":$(head -1 "$dir/display")"
    unset WAYLAND_DISPLAY
}
