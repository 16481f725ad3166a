#!/bin/bash
# tumbo-headless from the outside: a bad script, a script that runs out of keys, a whole run that
# quits from the menu, and the screenshots and log such runs leave.
set -u

headless="$TUMBO_BUILD_DIR/tumbo-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$TUMBO_PLAY_DIR"/. "$work"/ 2>/dev/null
cd "$work" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME ARGS...: runs the headless binary, leaving NAME.out, NAME.err and the status in $status
run() {
    local name=$1
    shift
    "$headless" "$@" >"$name.out" 2>"$name.err"
    status=$?
}

# is_screen_png FILE: a 640 x 480, 8-bit RGB PNG
is_screen_png() {
    [ -f "$1" ] || return 1
    local header
    header=$(od -An -tx1 -j12 -N14 "$1" | tr -d ' \n')
    # "IHDR", width 640, height 480, depth 8, colour type 2 (RGB)
    [ "$header" = "4948445200000280000001e00802" ]
}

# A malformed script: status 2 and the line named, before the program starts.
for bad in 'jump 3' 'key Flop' 'wait ten' 'clock 25:00:00.00' 'type' 'shot'; do
    printf '# header\n\nwait 100\n%s\nshot never.png\n' "$bad" >bad.scr
    run bad --log bad.log bad.scr
    [ "$status" -eq 2 ] || fail "'$bad': status $status, expected 2"
    grep -q 'line 4' bad.err || fail "'$bad': the message does not name line 4: $(cat bad.err)"
    [ ! -e never.png ] || fail "'$bad': the program ran"
    [ ! -s bad.log ] || fail "'$bad': the program logged events"
done
printf 'wait 10\nclock 08:00:00.00\n' >late_clock.scr
run late_clock late_clock.scr
[ "$status" -eq 2 ] && grep -q 'line 2' late_clock.err || fail "clock after a wait accepted"

# A bad command line or a missing script is status 2 too.
run noargs
[ "$status" -eq 2 ] || fail "no arguments: status $status"
run missing does-not-exist.scr
[ "$status" -eq 2 ] || fail "missing script: status $status"
mkdir a-directory
run directory a-directory
[ "$status" -eq 2 ] || fail "a directory as the script: status $status, expected 2"

# Out of keys while the program waits for one: every remaining shot, then status 3.
printf 'wait 2500\nshot waiting.png\nwait 100000\nshot later.png\n' >nokeys.scr
run nokeys --log nokeys.log nokeys.scr
[ "$status" -eq 3 ] || fail "out of keys: status $status, expected 3"
[ "$(cat nokeys.err)" = "tumbo-headless: script ended while the program waits for a key" ] ||
    fail "out of keys: stderr is '$(cat nokeys.err)'"
is_screen_png waiting.png || fail "out of keys: waiting.png is not a 640x480 RGB PNG"
is_screen_png later.png || fail "out of keys: the shot after the last key was not taken"
grep -Eqv '^[0-9]+ ' nokeys.log && fail "log lines must start with the virtual time: $(cat nokeys.log)"

# A whole run: Esc skips the intro, Esc in the menu quits; the program's own status and output.
printf 'key Esc\nwait 4000\nshot menu.png\nkey Esc\n' >quit.scr
run quit --log quit.log quit.scr
[ "$status" -eq 0 ] || fail "quit from the menu: status $status, stderr: $(cat quit.err)"
grep -q '^Special thanks to:$' quit.out || fail "quit from the menu: no credits on stdout"
is_screen_png menu.png || fail "quit from the menu: menu.png missing"
tail -n1 quit.log | grep -Eq '^[0-9]+ exit 0$' || fail "log does not end with the exit: $(tail -n3 quit.log)"
grep -Eq '^4000 key 27$' quit.log || fail "log lacks the menu's key read at 4000"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all headless checks passed"
